#pragma once
// An object template: the description of a scene object with its
// components and children, read from assets/templates/<name>.json, from
// which any number of live objects can be built (Runtime::Instantiate).
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

class Template {
public:
    Template(std::string name, nlohmann::json description)
        : name_(std::move(name)), description_(std::move(description)) {}
    const std::string& name() const { return name_; }
    const nlohmann::json& description() const { return description_; }

    // Loads (once, then cached) the template of this name; null, with an
    // error logged naming the file and place, when it is missing or
    // malformed.
    static const Template* Load(std::string_view name);

private:
    std::string name_;
    nlohmann::json description_;
};

}  // namespace engine
