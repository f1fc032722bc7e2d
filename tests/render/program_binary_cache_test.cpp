// Programs come back from the driver's binaries kept on disk, and a cache
// file that is stale, damaged or refused is never trusted: the program is
// built from source and the file written anew.
#include <epoxy/gl.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "engine/render/gl_program.h"
#include "engine/render/program_binary_cache.h"
#include "engine/render/shader_dialect.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

namespace fs = std::filesystem;

// Neither source has a version line of its own; FileOf keys the program on ShaderPrefix together
// with these two strings.
constexpr const char* kVertex = "layout(location = 0) in vec2 aPosition;\n"
                                "void main() { gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
constexpr const char* kFragment = "uniform vec4 uColor;\n"
                                  "out vec4 fragColor;\n"
                                  "void main() { fragColor = uColor; }\n";
// Differs from kFragment only in the swizzle. The uniform keeps its name, so the checks in Build
// hold for both variants.
constexpr const char* kOtherFragment = "uniform vec4 uColor;\n"
                                       "out vec4 fragColor;\n"
                                       "void main() { fragColor = uColor.bgra; }\n";

class ProgramCache : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so without this test the code
        // below would run with no window.
        if (IsSkipped()) return;
        // The process id keeps test programs running side by side out of each other's folder; what
        // an earlier process with the same id left there is removed next.
        folder_ = fs::temp_directory_path() / ("skater-program-cache-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        ProgramBinaryCache::SetFolder(folder_);
        // The counts are static and outlive a test, so each test starts them from zero and can
        // compare exact numbers.
        ProgramBinaryCache::ResetCounts();
        if (!ProgramBinaryCache::Enabled()) GTEST_SKIP() << "the driver offers no program binary formats";
    }
    void TearDown() override {
        // The cache is taken off the folder before the folder is deleted.
        ProgramBinaryCache::SetFolder({});
        fs::remove_all(folder_);
        RenderFixture::TearDown();
    }

    // Builds "flat" and checks it is a working program.
    void Build(const char* fragment = kFragment) {
        // A new program object on each call, so a repeated Build cannot pass on what an earlier
        // object holds. A failed ASSERT leaves only this helper, and the calling test runs on.
        GlProgram program;
        std::string error;
        ASSERT_TRUE(program.Build("flat", kVertex, fragment, &error)) << error;
        GLint linked = 0;
        glGetProgramiv(program.id(), GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked);
        EXPECT_GE(program.Uniform("uColor"), 0);
    }
    ProgramBinaryCache::Counts Counts() const { return ProgramBinaryCache::counts(); }
    static fs::path FileOf(const char* fragment = kFragment) {
        // Name, prefix and both sources must match what Build uses, or the tests would look at a
        // different file.
        return ProgramBinaryCache::FileFor(
            "flat", ProgramBinaryCache::KeyOf(ShaderPrefix(CurrentShaderDialect()), kVertex, fragment));
    }
    // Gives an empty string when the file cannot be opened.
    std::string File() const {
        std::ifstream in(FileOf(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Write(const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the next Build reads them.
        std::ofstream(FileOf(), std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path folder_;
};

TEST_F(ProgramCache, ASecondBuildLoadsTheBinaryAndOtherSourcesKeepTheirOwn) {
    Build();
    EXPECT_EQ(Counts().stored, 1);
    EXPECT_EQ(Counts().loaded, 0);
    ASSERT_TRUE(fs::exists(FileOf()));
    Build();
    EXPECT_EQ(Counts().loaded, 1);
    EXPECT_EQ(Counts().stored, 1);

    // Programs of one name from other sources (variants) each keep their
    // own binary, and neither pushes the other out.
    Build(kOtherFragment);
    EXPECT_EQ(Counts().stored, 2);
    EXPECT_NE(FileOf(kOtherFragment), FileOf());
    Build();
    Build(kOtherFragment);
    // One load from the second Build and one from each of the last two make 3.
    EXPECT_EQ(Counts().loaded, 3);
    EXPECT_EQ(Counts().refused, 0);
}

// A reader thread (a warm-up's worker, in a context of its own) loads what
// the window's thread kept, but writes and counts nothing.
TEST_F(ProgramCache, AReaderThreadLoadsKeptBinariesAndWritesNone) {
    Build();
    const std::string kept = File();
    std::unique_ptr<Window> helper = window_->OpenHelper();
    ASSERT_TRUE(helper);
    bool keptBuilt = false, otherBuilt = false;
    GLint keptLinked = 0;
    // Joined at once, so the results captured by reference are complete when read below. If the
    // ASSERT inside fails, it leaves only the lambda; keptBuilt then stays false and fails the
    // test.
    std::thread([&] {
        ASSERT_TRUE(helper->MakeCurrent());
        ProgramBinaryCache::SetThreadRole(ProgramBinaryCache::ThreadRole::Reader);
        std::string error;
        GlProgram a, b;
        keptBuilt = a.Build("flat", kVertex, kFragment, &error);
        // Asked here because GL calls need the context current on this thread.
        if (keptBuilt) glGetProgramiv(a.id(), GL_LINK_STATUS, &keptLinked);
        otherBuilt = b.Build("flat", kVertex, kOtherFragment, &error);
        ProgramBinaryCache::SetThreadRole(ProgramBinaryCache::ThreadRole::Window);
        helper->ReleaseContext();
    }).join();
    EXPECT_TRUE(keptBuilt);
    EXPECT_TRUE(keptLinked);
    EXPECT_TRUE(otherBuilt);
    EXPECT_FALSE(fs::exists(FileOf(kOtherFragment)));
    EXPECT_EQ(File(), kept);
    EXPECT_EQ(Counts().stored, 1);
    EXPECT_EQ(Counts().loaded, 0);
    // This thread still writes.
    Build(kOtherFragment);
    EXPECT_TRUE(fs::exists(FileOf(kOtherFragment)));
}

TEST_F(ProgramCache, AFileFromAnotherDriverIsRefusedAndReplaced) {
    Build();
    std::string other = File();
    // Makes sure the byte changed below exists.
    ASSERT_GT(other.size(), 16u);
    other[8] ^= 0x01;  // the key's first byte: another driver's build
    Write(other);
    Build();
    // The refused file counts as no load: the program is stored a second time, and only the next
    // Build, reading the new file, brings loaded to 1.
    EXPECT_EQ(Counts().refused, 1);
    EXPECT_EQ(Counts().stored, 2);
    Build();
    EXPECT_EQ(Counts().loaded, 1);
}

TEST_F(ProgramCache, ADamagedFileIsRefusedAndRebuilt) {
    Build();
    const std::string good = File();
    // Long enough for both cuts below, at 10 bytes and at 7 before the end.
    ASSERT_GT(good.size(), 40u);
    std::string flipped = good;
    // The XOR with a nonzero value always changes the byte while the length stays the same, so a
    // size check alone would miss it.
    flipped[flipped.size() - 1] ^= 0x5a;
    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string longer = good + "tail";
    const struct {
        const char* name;
        std::string bytes;
    } damages[] = {
        {"empty", ""},
        {"cut inside the header", good.substr(0, 10)},
        {"cut inside the binary", good.substr(0, good.size() - 7)},
        {"a byte of the binary changed", flipped},
        {"another kind of file", badMagic},
        {"bytes after the binary", longer},
    };
    int refused = Counts().refused;
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        Write(damage.bytes);
        const int stored = Counts().stored;
        Build();
        // Each damage must add exactly one refusal, so the expected number goes up by one per
        // round.
        EXPECT_EQ(Counts().refused, ++refused);
        EXPECT_EQ(Counts().stored, stored + 1);
        EXPECT_EQ(File(), good) << "written anew";
    }
}

}  // namespace
}  // namespace render_test
