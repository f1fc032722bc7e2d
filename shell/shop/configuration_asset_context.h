#pragma once
// Configuration assets of the shop and the gallery are plain asset files.
#include "engine/core/asset_file.h"

namespace MorvaneNamespace {

using ConfigurationAssetContext = engine::AssetFileContext;

}  // namespace MorvaneNamespace
