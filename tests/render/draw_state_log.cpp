/*
 * Swaps libepoxy's pointers for four draw entry points with wrappers that write down the GL state
 * as text and then pass the draw on. Each wrapper calls Note, which queries the context current on
 * the drawing thread through the helpers below and joins their answers into one string. The
 * strings go into sets, so draws in the same state share one entry. The constructor resolves,
 * saves and replaces the pointers in that order, and the destructor puts them back. One mutex
 * guards the sets and the program names.
 */
#include "tests/render/draw_state_log.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "engine/render/shader_dialect.h"

namespace render_test {

namespace {

// The wrappers must have GL's plain function signatures and so cannot carry an object; they find
// the log here and use it unchecked.
DrawStateLog* g_log = nullptr;
// Only its address matters: every live thread has its own copy at a different address, which
// identifies the thread without storing an id.
thread_local char t_threadMark;

// libepoxy calls through one global pointer per entry point, which the
// first call resolves: each is resolved once here, then pointed at a
// wrapper that notes the state and calls the driver.
PFNGLDRAWARRAYSPROC g_drawArrays = nullptr;
PFNGLDRAWELEMENTSPROC g_drawElements = nullptr;
PFNGLDRAWARRAYSINSTANCEDPROC g_drawArraysInstanced = nullptr;
PFNGLDRAWELEMENTSINSTANCEDPROC g_drawElementsInstanced = nullptr;

// The draw's arguments are not handed to Note, so draws that differ only in primitive or count
// give the same entry. The saved pointer is called because the epoxy one now leads back here.
void GLAPIENTRY DrawArrays(GLenum mode, GLint first, GLsizei count) {
    g_log->Note();
    g_drawArrays(mode, first, count);
}
void GLAPIENTRY DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    g_log->Note();
    g_drawElements(mode, count, type, indices);
}
void GLAPIENTRY DrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    g_log->Note();
    g_drawArraysInstanced(mode, first, count, instances);
}
void GLAPIENTRY DrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                      GLsizei instances) {
    g_log->Note();
    g_drawElementsInstanced(mode, count, type, indices, instances);
}

// The longest result is "0x", 16 digits and the terminator, 19 characters, so 24 are enough. For
// example, 770 gives "0x302".
std::string Hex(long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

// Only for queries that return a single value. GL leaves the variable alone when it rejects a
// query, so the result is then 0.
GLint Integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

// n & (n - 1) clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Zero would pass
// that test, hence n > 0.
bool PowerOfTwo(GLint n) { return n > 0 && (n & (n - 1)) == 0; }

// The formats of what the bound draw framebuffer draws into.
std::string Target() {
    const GLint framebuffer = Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    if (framebuffer == 0) return "window";
    std::string text = "framebuffer";
    for (const auto& [attachment, name] :
         {std::pair{GL_COLOR_ATTACHMENT0, " colour"}, std::pair{GL_DEPTH_ATTACHMENT, " depth"},
          std::pair{GL_STENCIL_ATTACHMENT, " stencil"}}) {
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                              &type);
        // An empty attachment has no sizes to ask for, and leaving out its name keeps it distinct
        // from one that is present.
        if (type == GL_NONE) continue;
        text += name;
        for (GLenum bits : {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                            GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                            GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                            GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE}) {
            // Values are printed in decimal and in a fixed order, so equal formats give equal
            // text: a plain 8-bit RGBA colour attachment adds "8 8 8 8 0 0" and its component
            // type.
            GLint value = 0;
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, bits, &value);
            text += " " + std::to_string(value);
        }
    }
    // Tells a pass that writes no colour, whose draw buffer is GL_NONE and prints as 0x0, from one
    // that does.
    return text + " buffer " + Hex(Integer(GL_DRAW_BUFFER0));
}

std::string Blending() {
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // The four flags print as digits in the order red, green, blue, alpha: with only alpha writes
    // off this is "mask 1110".
    std::string text = "mask " + std::to_string(mask[0]) + std::to_string(mask[1]) + std::to_string(mask[2]) +
                       std::to_string(mask[3]);
    // Factors and equations left set while blending is off have no effect, so they are omitted
    // rather than splitting one state into several entries.
    if (!glIsEnabled(GL_BLEND)) return text + " blend off";
    text += " blend";
    for (GLenum what : {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA,
                        GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA})
        text += " " + Hex(Integer(what));
    return text;
}

std::string DepthAndStencil() {
    GLboolean write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    // The comparison is noted only while the test is on, as it has no effect otherwise; the write
    // mask is noted in both cases.
    std::string text = glIsEnabled(GL_DEPTH_TEST) ? "depth " + Hex(Integer(GL_DEPTH_FUNC)) : std::string("depth off");
    text += write ? " written" : " kept";
    if (glIsEnabled(GL_STENCIL_TEST)) text += " stencil on";
    if (glIsEnabled(GL_POLYGON_OFFSET_FILL)) {
        GLfloat factor = 0, units = 0;
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        char offset[64];
        std::snprintf(offset, sizeof offset, " offset %g %g", factor, units);
        text += offset;
    }
    return text;
}

// How the texture bound to 2D on `unit` is sampled.
std::string Sampled(GLint unit) {
    // Sampler and texture bindings are read for the active unit, so the unit has to be switched
    // for the queries. It is restored at the end, since the application's next texture calls rely
    // on it.
    const GLint active = Integer(GL_ACTIVE_TEXTURE);
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    std::string text;
    // A bound sampler object overrides the texture's own filters and wrapping, so its presence is
    // noted ahead of the texture's values.
    if (Integer(GL_SAMPLER_BINDING) != 0) text = "a sampler object; ";
    if (Integer(GL_TEXTURE_BINDING_2D) == 0) {
        text += "nothing";
    } else {
        GLint width = 0, height = 0, format = 0, below = 0, maxLevel = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        // A level that does not exist reports width 0. A 256-wide texture with mipmaps gives 128
        // here; one without gives 0 and is noted as "one level", as is one whose maximum level is
        // 0.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &below);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        text += "format " + Hex(format) + (PowerOfTwo(width) ? " wide 2^n" : " wide other") +
                (PowerOfTwo(height) ? " high 2^n" : " high other") +
                (below > 0 && maxLevel > 0 ? " mipmapped" : " one level");
        for (GLenum what : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                            GL_TEXTURE_COMPARE_MODE, GL_TEXTURE_COMPARE_FUNC, GL_TEXTURE_BASE_LEVEL}) {
            GLint value = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
            text += " " + Hex(value);
        }
    }
    glActiveTexture(static_cast<GLenum>(active));
    return text;
}

// Each sampler the program reads, and how its texture is sampled.
std::string Textures(GLuint program) {
    std::string text;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        // Sampled looks only at the 2D binding, so other uniforms, samplers of other kinds
        // included, are passed over.
        if (type != GL_SAMPLER_2D && type != GL_SAMPLER_2D_SHADOW) continue;
        GLint unit = 0;
        // The value of a sampler uniform is the number of the texture unit it reads from.
        glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
        text += std::string("; ") + name + " on " + std::to_string(unit) + ": " + Sampled(unit);
    }
    return text;
}

// The layout of each vertex input the program reads.
std::string VertexInputs(GLuint program) {
    struct Input {
        GLint location;
        std::string name;
    };
    std::vector<Input> inputs;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        const GLint location = glGetAttribLocation(program, name);
        if (location >= 0) inputs.push_back({location, name});  // not the built-in ones
    }
    // Offsets from the lowest of those in the same buffer: where the
    // buffer's data starts is not the layout.
    const auto pointer = [](GLint location) {
        // With a vertex buffer bound, this "pointer" is really a byte offset into the buffer.
        void* at = nullptr;
        glGetVertexAttribPointerv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &at);
        return reinterpret_cast<uintptr_t>(at);
    };
    const auto attribute = [](GLint location, GLenum what) {
        GLint value = 0;
        glGetVertexAttribiv(static_cast<GLuint>(location), what, &value);
        return value;
    };
    std::string text;
    for (const Input& input : inputs) {
        text += "; " + input.name + " at " + std::to_string(input.location);
        // With its array disabled, an input takes one constant value for all vertices, so it has
        // no layout to describe.
        if (!attribute(input.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED)) {
            text += " constant";
            continue;
        }
        const GLint buffer = attribute(input.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING);
        // Starts from this input's own offset, so the difference below cannot be negative. With
        // positions at 4096 and normals at 4108 in one buffer, the notes say +0 and +12, wherever
        // in the buffer the mesh was placed.
        uintptr_t lowest = pointer(input.location);
        for (const Input& other : inputs)
            if (attribute(other.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED) &&
                attribute(other.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) == buffer)
                lowest = std::min(lowest, pointer(other.location));
        for (GLenum what : {GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_VERTEX_ATTRIB_ARRAY_TYPE, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED,
                            GL_VERTEX_ATTRIB_ARRAY_INTEGER, GL_VERTEX_ATTRIB_ARRAY_STRIDE,
                            GL_VERTEX_ATTRIB_ARRAY_DIVISOR})
            text += " " + Hex(attribute(input.location, what));
        text += " +" + std::to_string(pointer(input.location) - lowest);
    }
    return text;
}

}  // namespace

DrawStateLog::DrawStateLog() : thread_(&t_threadMark) {
    // Each entry point called once, drawing nothing, so libepoxy resolves
    // it (the errors a draw without a vertex array makes are dropped).
    glDrawArrays(GL_TRIANGLES, 0, 0);
    glDrawElements(GL_TRIANGLES, 0, GL_UNSIGNED_INT, nullptr);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 0, 1);
    glDrawElementsInstanced(GL_TRIANGLES, 0, GL_UNSIGNED_INT, nullptr, 1);
    // glGetError hands back one recorded error at a time, so it is called until none is left.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Saved only after the calls above. An unresolved pointer leads to libepoxy's resolver, which
    // would overwrite the wrapper on its first call.
    g_drawArrays = epoxy_glDrawArrays;
    g_drawElements = epoxy_glDrawElements;
    g_drawArraysInstanced = epoxy_glDrawArraysInstanced;
    g_drawElementsInstanced = epoxy_glDrawElementsInstanced;
    // Set before the wrappers go in, because the first draw through one of them uses it.
    g_log = this;
    epoxy_glDrawArrays = DrawArrays;
    epoxy_glDrawElements = DrawElements;
    epoxy_glDrawArraysInstanced = DrawArraysInstanced;
    epoxy_glDrawElementsInstanced = DrawElementsInstanced;
}

// The driver's pointers go back before g_log is cleared, so that later draws no longer reach a
// wrapper. No other thread may be drawing meanwhile.
DrawStateLog::~DrawStateLog() {
    epoxy_glDrawArrays = g_drawArrays;
    epoxy_glDrawElements = g_drawElements;
    epoxy_glDrawArraysInstanced = g_drawArraysInstanced;
    epoxy_glDrawElementsInstanced = g_drawElementsInstanced;
    g_log = nullptr;
}

// The key must equal, byte for byte, what ProgramName reads back from GL, hence the dialect's
// prefix on both sources and the newline between them. A name affects only later notes; entries
// already recorded keep their text.
void DrawStateLog::Name(const std::string& name, const std::string& vertexSource, const std::string& fragmentSource) {
    const std::string prefix(engine::ShaderPrefix(engine::CurrentShaderDialect()));
    std::lock_guard lock(mutex_);
    names_[prefix + vertexSource + '\n' + prefix + fragmentSource] = name;
}

std::string DrawStateLog::ProgramName(unsigned program) const {
    GLuint shaders[2] = {};
    GLsizei attached = 0;
    glGetAttachedShaders(program, 2, &attached, shaders);
    std::string sources[2];  // vertex, fragment
    for (GLsizei i = 0; i < attached; ++i) {
        GLint type = 0, length = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
        // GL counts the terminating null in the length: five characters report 6, are read into 6
        // bytes and cut back to 5, so that the text matches the key made in Name. A shader without
        // source reports 0, which the two limits turn into an empty string.
        std::string source(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderSource(shaders[i], length, nullptr, source.data());
        source.resize(static_cast<size_t>(std::max(length - 1, 0)));
        sources[type == GL_VERTEX_SHADER ? 0 : 1] = std::move(source);
    }
    const std::string both = sources[0] + '\n' + sources[1];
    std::lock_guard lock(mutex_);
    const auto found = names_.find(both);
    // The hash stands in for a name and is comparable only within one run of the program.
    return found != names_.end() ? found->second : "program " + Hex(static_cast<long long>(std::hash<std::string>{}(both)));
}

void DrawStateLog::Note() {
    const GLint program = Integer(GL_CURRENT_PROGRAM);
    if (program == 0) return;
    const auto id = static_cast<GLuint>(program);
    // Built before the lock is taken: ProgramName locks the same mutex, which is not recursive,
    // and the GL queries need no guarding.
    const std::string state = ProgramName(id) + " into " + Target() + "; " + Blending() + "; " + DepthAndStencil() +
                              Textures(id) + VertexInputs(id);
    std::lock_guard lock(mutex_);
    all_.insert(state);
    if (&t_threadMark == thread_) here_.insert(state);
}

// Returns a copy made under the lock, so the caller can walk through it while other threads go on
// drawing.
std::set<std::string> DrawStateLog::here() const {
    std::lock_guard lock(mutex_);
    return here_;
}

std::set<std::string> DrawStateLog::all() const {
    std::lock_guard lock(mutex_);
    return all_;
}

// The names are kept, so programs named earlier still appear by name afterwards.
void DrawStateLog::Clear() {
    std::lock_guard lock(mutex_);
    here_.clear();
    all_.clear();
}

}  // namespace render_test
