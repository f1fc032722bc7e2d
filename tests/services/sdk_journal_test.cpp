// The journal appends to its own regular file only: a link, a pipe or a
// device in its place is never written through nor waited on.
#include <sys/stat.h>

#include "engine/core/log.h"
#include "tests/services/services_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using Journal = ServicesTest;

TEST_F(Journal, ALinkOrPipeInPlaceOfTheFileIsNeverWrittenThrough) {
    const fs::path outside = folder_.string() + "-outside.txt";
    std::ofstream(outside) << "someone else's\n";
    struct Planted {
        const char* name;
        std::function<void(const fs::path&)> plant;
    };
    const Planted planted[] = {
        {"link to a file", [&](const fs::path& p) { fs::create_symlink(outside, p); }},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(folder_ / "nowhere", p); }},
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        const fs::path journal = folder_ / "events.jsonl";
        fs::remove(journal);
        p.plant(journal);
        LogCapture log;
        engine::SdkJournal::Record("test", "first", {{"n", 1}});
        engine::SdkJournal::Record("test", "second", {{"n", 2}});
        EXPECT_EQ(log.Count(LogLevel::Info, "is never written through"), 1);
        EXPECT_EQ(engine::SdkJournal::CallsOf("test", "second").size(), 1u);  // still kept in memory
        EXPECT_FALSE(fs::exists(folder_ / "nowhere"));

        // Once the folder is ours again, the journal is too.
        fs::remove(journal);
        engine::SdkJournal::Record("test", "third", {{"n", 3}});
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(journal)));
        EXPECT_NE(JournalText().find("\"third\""), std::string::npos);
        engine::SdkJournal::Clear();
    }
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's\n");
    fs::remove(outside);
}

}  // namespace
