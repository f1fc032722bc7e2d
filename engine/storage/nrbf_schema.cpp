/*
 * Gives each MemberType its display name for messages, and pins the enum to the order of Value.
 */
#include "engine/storage/nrbf_schema.h"

namespace engine::nrbf {

// TypeOf casts a variant index straight to MemberType, so an alternative inserted in only one list
// would mislabel values.
static_assert(std::variant_size_v<Value> == 8 && static_cast<size_t>(MemberType::Int32List) == 7,
              "MemberType and Value list the same types in the same order");

std::string_view ToString(MemberType type) {
    switch (type) {
        case MemberType::Boolean: return "Boolean";
        case MemberType::Int32: return "Int32";
        case MemberType::Int64: return "Int64";
        case MemberType::Single: return "Single";
        case MemberType::Double: return "Double";
        case MemberType::String: return "String";
        case MemberType::StringList: return "List<String>";
        case MemberType::Int32List: return "List<Int32>";
    }
    return "unknown";
}

}  // namespace engine::nrbf
