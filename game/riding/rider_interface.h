#pragma once
// What the rider asks of the shell's interface module, in one place: the
// coin total display and the tap-to-continue hint. Without an interface
// module (tests, tools) the calls do nothing.
#include <cstdint>

namespace RiderInterface {
void SetTotalCoins(int64_t total, bool animate);
void HideTapTutorial();
}  // namespace RiderInterface
