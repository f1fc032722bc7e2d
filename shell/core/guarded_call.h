#pragma once
// Calls into host code (event handlers, callbacks) that must not break the
// shell: whatever such a call throws is logged with its context and goes
// no further.
#include <string_view>
#include <utility>

namespace engine {
class Object;
}

namespace MorvaneNamespace {

// Logs the exception being handled; call it inside a catch block. `source`
// names what threw, for an exception that carries no message of its own
// ("A level button handler").
void LogCaughtException(std::string_view source, const engine::Object* context);

// Runs `call`; true when it returned, false when it threw (logged).
template <class Call>
bool CallGuarded(std::string_view source, const engine::Object* context, Call&& call) {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (...) {
        LogCaughtException(source, context);
        return false;
    }
}

}  // namespace MorvaneNamespace
