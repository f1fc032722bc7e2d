#pragma once
// Material property names as small integer ids: resolve a name once, then
// set and get by id without string work.
#include <string>
#include <string_view>

namespace engine::Shader {

// The same name always gives the same id within a process; ids start at 1.
int PropertyToID(std::string_view name);
// The name behind an id, or empty for an id never handed out.
const std::string& PropertyName(int id);

}  // namespace engine::Shader
