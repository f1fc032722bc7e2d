#pragma once
// Small numeric helpers of the riding code.

struct ExtensionMethods {
    // Linear re-map of `value` from [from1, to1] onto [from2, to2], without
    // clamping. A zero-width source range has no answer (the result is not
    // finite); callers guard against it.
    static constexpr float ReMapping(float value, float from1, float to1, float from2, float to2) {
        return (value - from1) / (to1 - from1) * (to2 - from2) + from2;
    }
};
