#pragma once
// Shader sources are written once, without a `#version` line, in the
// common ground of GLSL 3.30 core and GLSL ES 3.00: `in`/`out`, explicit
// attribute locations, `texture()`, a declared `out vec4` colour, float
// literals with a point. GlProgram puts the prefix of the dialect in front
// when it compiles them: the version line, and in ES the default
// precisions ES requires.
#include <string_view>

namespace engine {

enum class ShaderDialect {
    Glsl330Core,  // desktop OpenGL 3.3 core profile
    GlslEs300,    // WebGL 2 / OpenGL ES 3.0
};

// The dialect of this build's platform, unless a test has chosen another.
ShaderDialect CurrentShaderDialect();
// Tests compile the shaders in the other dialect too (a desktop driver
// with ES 3.0 compatibility takes `#version 300 es`).
void SetShaderDialect(ShaderDialect dialect);

std::string_view ShaderPrefix(ShaderDialect dialect);

}  // namespace engine
