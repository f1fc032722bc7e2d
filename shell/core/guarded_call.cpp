/*
 * Rethrows the exception in flight to sort it by type and logs it; `source` is used just for types
 * not derived from std::exception.
 */
#include "shell/core/guarded_call.h"

#include <exception>
#include <string>

#include "engine/core/log.h"

namespace MorvaneNamespace {

void LogCaughtException(std::string_view source, const engine::Object* context) {
    try {
        throw;
    } catch (const std::exception& e) {
        engine::Log::Exception(e, context);
    } catch (...) {
        engine::Log::Exception(std::string(source) + " threw a non-standard exception", context);
    }
}

}  // namespace MorvaneNamespace
