#pragma once
// The binding context of a configuration asset file: warnings go to the
// log naming the file, and there are no scene objects to refer to.
#include <string>

#include "engine/core/fields.h"
#include "engine/core/log.h"

namespace MorvaneNamespace {

class ConfigurationAssetContext final : public engine::BindContext {
public:
    explicit ConfigurationAssetContext(std::string file) { path_ = std::move(file); }
    void Warn(const std::string& message) const override { engine::Log::Warning(path_ + ": " + message); }
    void DeferReference(std::string, std::function<void(engine::GameObject*)>) override {
        Fail("a configuration asset cannot refer to scene objects");
    }
};

}  // namespace MorvaneNamespace
