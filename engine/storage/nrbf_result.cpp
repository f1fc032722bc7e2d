/*
 * Formats an Error, leading with the byte offset unless the writer refused the record.
 */
#include "engine/storage/nrbf_result.h"

namespace engine::nrbf {

std::string Error::Describe() const {
    if (kind == Kind::Unencodable) return message;
    return "at offset " + std::to_string(offset) + ": " + message;
}

}  // namespace engine::nrbf
