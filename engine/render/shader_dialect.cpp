/*
 * Keeps one process-wide dialect, chosen at compile time and replaceable at run time, and maps a
 * dialect to the text that goes in front of a shader source.
 */
#include "engine/render/shader_dialect.h"

namespace engine {

namespace {
#ifdef __EMSCRIPTEN__
ShaderDialect g_dialect = ShaderDialect::GlslEs300;
#else
ShaderDialect g_dialect = ShaderDialect::Glsl330Core;
#endif
}  // namespace

ShaderDialect CurrentShaderDialect() { return g_dialect; }

void SetShaderDialect(ShaderDialect dialect) { g_dialect = dialect; }

std::string_view ShaderPrefix(ShaderDialect dialect) {
    switch (dialect) {
        case ShaderDialect::GlslEs300:
            // highp: world positions and fog distances lose too much at mediump.
            return "#version 300 es\n"
                   "precision highp float;\n"
                   "precision highp int;\n"
                   "precision highp sampler2D;\n";
        case ShaderDialect::Glsl330Core:
            // Leaves the switch for the return below, which also answers a value outside the enum.
            break;
    }
    return "#version 330 core\n";
}

}  // namespace engine
