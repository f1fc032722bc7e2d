#pragma once
// The host's handlers of the gallery's play button. Each is asked to play
// the chosen level and answers whether it is starting it; the last
// handler's answer counts.
#include "shell/core/answer_delegate.h"
#include "shell/gallery/gallery_configuration.h"

namespace MorvaneNamespace {

using PlayButtonClickedDelegate = AnswerDelegate<const GalleryConfiguration::LevelHolder&>;

}  // namespace MorvaneNamespace
