/*
 * Turns a vertex and a fragment source into a linked program, trying the program binary cache
 * before compiling. Build works on a local program and replaces program_ once that one has loaded
 * or linked, so a failed rebuild leaves the earlier program usable. Either way to success ends by
 * telling the calling thread's observer, if one is set. All of it needs a current GL context.
 */
#include "engine/render/gl_program.h"

#include <cstring>

#include "engine/render/gl.h"
#include "engine/render/program_binary_cache.h"
#include "engine/render/shader_dialect.h"

namespace engine {

namespace {
// Being thread_local, the observer starts empty on each thread, and setting it on one leaves the
// others alone.
GlProgram::BuildObserver& Observer() {
    thread_local GlProgram::BuildObserver observer;
    return observer;
}

const char* StageName(GLenum stage) { return stage == GL_VERTEX_SHADER ? " vertex" : " fragment"; }

GLuint Compile(GLenum stage, const char* source, std::string_view name, std::string* error) {
    // The dialect's prefix carries the version line; a source with its own
    // would compile in one dialect only.
    if (std::strstr(source, "#version")) {
        if (error) *error = std::string(name) + StageName(stage) + " shader has a #version line; the dialect prefix gives it";
        return 0;
    }
    const std::string_view prefix = ShaderPrefix(CurrentShaderDialect());
    const char* parts[2] = {prefix.data(), source};
    // The prefix is a string_view, which need not end in a null, so its length is passed; -1 tells
    // GL that the source is null-terminated.
    const GLint lengths[2] = {static_cast<GLint>(prefix.size()), -1};
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 2, parts, lengths);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    // A longer log is cut to 2047 characters and its terminator.
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (error) {
        *error = std::string(name) + StageName(stage) + " shader does not compile: " + log;
    }
    glDeleteShader(shader);
    return 0;
}
}  // namespace

void GlProgram::SetBuildObserver(BuildObserver observer) { Observer() = std::move(observer); }

GlProgram::~GlProgram() {
    // An object that was never built makes no GL call here, so it can be destroyed without a
    // context.
    if (program_) glDeleteProgram(program_);
}

bool GlProgram::Build(std::string_view name, const char* vertexSource, const char* fragmentSource,
                      std::string* error) {
    const bool cached = ProgramBinaryCache::Enabled();
    // The dialect's prefix goes into the key with both sources, because it is part of the text
    // that gets compiled.
    const ProgramBinaryCache::Key key =
        cached ? ProgramBinaryCache::KeyOf(ShaderPrefix(CurrentShaderDialect()), vertexSource, fragmentSource)
               : ProgramBinaryCache::Key{};
    if (cached) {
        GLuint program = glCreateProgram();
        if (ProgramBinaryCache::Load(name, key, program)) {
            if (program_) glDeleteProgram(program_);
            program_ = program;
            if (Observer()) Observer()(name, vertexSource, fragmentSource, program_, true);
            return true;
        }
        // A cache miss is not an error: the program is dropped and the sources are compiled into a
        // new one.
        glDeleteProgram(program);
    }

    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, name, error);
    if (!vs) return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, name, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
#ifndef __EMSCRIPTEN__
    // The hint takes effect at the next link, so it has to come before glLinkProgram. WebGL 2 has
    // no program binaries to retrieve.
    if (cached) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#endif
    glLinkProgram(program);
    // GL only marks attached shaders for deletion, so they live on until the program itself is
    // deleted, whether or not the link succeeded.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        if (error) *error = std::string(name) + " shader does not link: " + log;
        glDeleteProgram(program);
        return false;
    }
    if (cached) ProgramBinaryCache::Store(name, key, program);
    if (program_) glDeleteProgram(program_);
    program_ = program;
    if (Observer()) Observer()(name, vertexSource, fragmentSource, program_, false);
    return true;
}

void GlProgram::Use() const { glUseProgram(program_); }

// Gives -1 for a name the linked program does not use, including a uniform the driver optimised
// away; glUniform calls ignore that location.
int GlProgram::Uniform(const char* name) const { return glGetUniformLocation(program_, name); }

}  // namespace engine
