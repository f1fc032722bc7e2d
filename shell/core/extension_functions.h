#pragma once
// Small helpers used on hot paths by the shell and the game.
#include <utility>
#include <vector>

#include "engine/core/input.h"

namespace MorvaneNamespace {

struct ExtensionFunctions {
    // Removes the entry at index in constant time: the last entry takes its
    // place, so the order of the rest is not kept.
    template <class T>
    static void RemoveAtFast(std::vector<T>& list, int index) {
        const size_t i = static_cast<size_t>(index);
        if (i + 1 != list.size()) list[i] = std::move(list.back());
        list.pop_back();
    }

    // Whether the first active touch is over an interface element. Mouse
    // input is not considered; with no touch the answer is false.
    static bool IsPointerOverUIMultiPlatform(const engine::PointerOverInterfaceQuery* eventSystem);
};

}  // namespace MorvaneNamespace
