#pragma once
// The host's handlers of a level button. The interface asks them to carry
// out a level action; the action counts as accepted when the last handler
// returns true. With no handler the click has no effect at all.
#include "shell/core/answer_delegate.h"

namespace MorvaneNamespace {

using ButtonClickDelegate = AnswerDelegate<>;

}  // namespace MorvaneNamespace
