#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/json_reader.h"

using engine::Json;
using engine::ReadJson;

namespace {

// Equal values of equal kinds all the way down (Json's own == takes 1 and
// 1.0 for the same, and both for an unsigned and a signed 1).
::testing::AssertionResult Same(const Json& a, const Json& b, const std::string& at = "") {
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": " << a.type_name() << " " << a.dump() << " vs " << b.type_name()
                                             << " " << b.dump();
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": member counts differ";
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key())) return ::testing::AssertionFailure() << at << ": no " << it.key();
            if (auto r = Same(*it, b[it.key()], at + "/" + it.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": lengths differ";
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = Same(a[i], b[i], at + "/" + std::to_string(i)); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        // Bit for bit: the same rounding of the same text.
        if (std::memcmp(&a.get_ref<const double&>(), &b.get_ref<const double&>(), sizeof(double)) != 0)
            return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
        return ::testing::AssertionSuccess();
    }
    if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(JsonReader, ReadsWhatJsonParseReadsWithTheSameKindsOfNumbers) {
    const char* const texts[] = {
        R"({"a": 1, "b": -1, "c": 1.5, "d": -0, "e": 0, "f": 1e2, "g": 1E-2, "h": -0.0, "i": 2.5e+3})",
        R"([18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809])",
        R"([0.1, 0.30000000000000004, 1.7976931348623157e308, 4.9e-324, 123456789012345678901234567890])",
        R"([-14.068, 43.23, 9007199254740993.0, 9007199254740992.5, 1e22, 1e23, 1.5e-22, 0.000123, -0.0, 0.0e5])",
        R"([2.2250738585072011e-308, 123456789012345678.9, 1.00000000000000011102230246251565404236316680908203125])",
        R"({"a": 1, "a": [2], "b": {}, "c": [], "d": [[], {}], "a": "last"})",
        R"("\"\\\/\b\f\n\r\t tab")",
        R"({"names": ["Tree 0", "", "with \"quotes\""], "flags": [true, false, null]})",
        "  \n\t{\"spaced\" :\r\n [ 1 , 2 ] }  \n",
        R"("caf\u00e9 \u00C9 \u0041\u0000z \u20ac \ud83d\udef9")",  // \u escapes, a surrogate pair among them
        R"("\ud83d")", R"("\udef9")", R"("\ud83d\u0041")", R"("\ud83dx")", R"("\u12G4")", R"("\u12")",  // bad ones
        "\"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x9b\xb9\"",  // UTF-8 text
        "\"\xc3\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x80\"",  // ill-formed
        R"(-)", "", "  ",           // errors: handed on
        R"([1, 2,])", R"({"a" 1})", R"({"a": 01})", R"([1.])", R"([.5])", R"([+1])", R"(tru)", R"([1] x)",
        "\"tab\there\"", R"("\x")", R"({"a": 1}})", "\xef\xbb\xbf{}",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Json expected, read;
        std::string expectedError, readError;
        try {
            expected = Json::parse(text);
        } catch (const Json::exception& e) {
            expectedError = e.what();
        }
        try {
            read = ReadJson(text);
        } catch (const Json::exception& e) {
            readError = e.what();
        }
        EXPECT_EQ(readError, expectedError);
        if (expectedError.empty()) {
            EXPECT_TRUE(Same(read, expected));
        }
    }
    // Nesting beyond the reader's own depth still reads, through Json::parse.
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    EXPECT_TRUE(Same(ReadJson(deep), Json::parse(deep)));
}

TEST(JsonReader, ReadsEveryShippedJsonFileAsJsonParseDoes) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(engine::Assets::Root())) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        const auto text = engine::Assets::ReadText(std::filesystem::relative(entry.path(), engine::Assets::Root()).string());
        ASSERT_TRUE(text);
        EXPECT_TRUE(Same(ReadJson(*text), Json::parse(*text)));
        ++files;
    }
    EXPECT_GT(files, 10);
}
