#pragma once
// A linked GLSL program. Build() compiles both stages, each source after
// the prefix of the current shader dialect (shader_dialect.h), and reports
// the driver's log on failure, so a broken shader names itself. With the
// program binary cache on (program_binary_cache.h), a program built before
// by the same driver from the same sources is loaded instead.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class GlProgram {
public:
    // Told of every program built on the calling thread (its name, the
    // sources as given, the linked program, and whether it came from the
    // program binary cache), so the same program can be prepared elsewhere
    // (PipelineWarmup). One a thread; empty for none.
    using BuildObserver = std::function<void(std::string_view name, const char* vertexSource,
                                             const char* fragmentSource, unsigned program, bool fromCache)>;
    static void SetBuildObserver(BuildObserver observer);

    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    bool Build(std::string_view name, const char* vertexSource, const char* fragmentSource, std::string* error);
    void Use() const;
    int Uniform(const char* name) const;
    unsigned id() const { return program_; }

private:
    unsigned program_ = 0;
};

}  // namespace engine
