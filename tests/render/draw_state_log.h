#pragma once
// Watches every draw call made in the process (on any thread, in any
// context) while it lives and notes the pipeline state it was drawn in:
// what a driver turns into code of its own for a draw, and so what the
// pipeline warm-up has to draw in ahead. That is the program (by its
// sources), the target's formats, blending and colour mask, the depth and
// stencil tests, polygon offset, how each sampled texture is sampled (its
// format, power-of-two sides, mipmaps, filters, wrapping, comparison) and
// the layout of each vertex input. Left out, as no driver compiles for
// them: viewport and scissor box, which faces are culled, uniform values,
// which texture object is bound (only how it is sampled), texture sizes,
// the primitive and the number of vertices or instances.
//
// Made with a context current on the calling thread (the entry points are
// resolved there); one at a time.
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace render_test {

class DrawStateLog {
public:
    DrawStateLog();
    ~DrawStateLog();
    DrawStateLog(const DrawStateLog&) = delete;
    DrawStateLog& operator=(const DrawStateLog&) = delete;

    // A name for the program built from these sources, used in the notes
    // instead of a hash of them.
    void Name(const std::string& name, const std::string& vertexSource, const std::string& fragmentSource);

    // The states drawn in so far: on the thread that made the log, and on
    // any thread.
    std::set<std::string> here() const;
    std::set<std::string> all() const;
    void Clear();

    // Called from the draw calls themselves.
    void Note();

private:
    std::string ProgramName(unsigned program) const;

    mutable std::mutex mutex_;
    std::set<std::string> here_, all_;
    std::map<std::string, std::string> names_;  // by the sources as the driver has them
    const void* thread_ = nullptr;  // the one that made the log
};

}  // namespace render_test
