/*
 * Holds the engine's JSON readers to two outside references: strtoll, strtoull and strtod for
 * single numbers, and Json::parse for whole texts. ReadsAsTheCLibrary makes the first comparison
 * and Same the second; both tell the kinds of number apart, so a value that is merely equal fails.
 * The scene tests go further, since ReadSceneJson leaves the children of inactive objects as text
 * and notes them in a map keyed by the address of the parsed entry. Several tests walk the real
 * assets folder, so their outcome also depends on the files shipped there.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/json_reader.h"
#include "engine/core/scene_json.h"

using engine::Json;
using engine::ReadJson;

namespace {

// Equal values of equal kinds all the way down (Json's own == takes 1 and
// 1.0 for the same, and both for an unsigned and a signed 1).
::testing::AssertionResult Same(const Json& a, const Json& b, const std::string& at = "") {
    // Kinds come first, so 1 against 1.0 fails here. The library's type_name says "number" for
    // both, which is why the message carries the dumped values too.
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": " << a.type_name() << " " << a.dump() << " vs " << b.type_name()
                                             << " " << b.dump();
    if (a.is_object()) {
        // With equal counts and every key of `a` found in `b`, the key sets are the same, so no
        // second pass from `b` is needed.
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": member counts differ";
        for (auto it = a.begin(); it != a.end(); ++it) {
            // Must come before b[it.key()]: on a const Json, operator[] with a missing key is
            // undefined behaviour rather than a reported mismatch.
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
    // 0.0 == -0.0 holds, so == would let a lost sign pass; their bytes differ.
    if (a.is_number_float()) {
        // Bit for bit: the same rounding of the same text.
        if (std::memcmp(&a.get_ref<const double&>(), &b.get_ref<const double&>(), sizeof(double)) != 0)
            return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
        return ::testing::AssertionSuccess();
    }
    // Strings, booleans, nulls and whole numbers end up here. The kinds already match, so !=
    // compares like with like.
    if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
}

// The number spellings in JSON text, outside strings.
std::vector<std::string> NumbersIn(std::string_view text) {
    std::vector<std::string> numbers;
    // Every branch moves `i` forward, so the loop ends on broken text too. {"P0": [-2.5e3, 10]}
    // gives "-2.5e3" and "10"; the 0 in the name is passed over with its string.
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string early.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            // Steps over the closing quote. In a string that never closes, `i` is already at or
            // past the end and the outer loop stops.
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Takes the longest run of number characters without checking its grammar. In valid
            // JSON a number is followed by white space, a comma, a closing bracket or the end, so
            // the run is exactly one number.
            const size_t start = i;
            while (i < text.size() && std::strchr("0123456789+-.eE", text[i])) ++i;
            numbers.emplace_back(text.substr(start, i - start));
        } else {
            ++i;
        }
    }
    return numbers;
}

// The number `spelling` read alone and as a list's element, by both
// readers, is what the C library reads: the same double bit for bit, or
// the same whole number.
::testing::AssertionResult ReadsAsTheCLibrary(const std::string& spelling) {
    // The spelling decides, not the value: "1e2" has a whole value but counts as a float.
    const bool whole = spelling.find_first_of(".eE") == std::string::npos;
    // The strto functions set errno on overflow and never clear it, so it is zeroed before each
    // call whose range matters.
    errno = 0;
    const long long asSigned = std::strtoll(spelling.c_str(), nullptr, 10);
    const bool signedFits = errno == 0;
    errno = 0;
    const unsigned long long asUnsigned = std::strtoull(spelling.c_str(), nullptr, 10);
    // strtoull accepts a minus sign and wraps the value ("-1" gives 18446744073709551615 without
    // an error), so the sign is checked by hand.
    const bool unsignedFits = errno == 0 && spelling[0] != '-';
    const double real = std::strtod(spelling.c_str(), nullptr);
    Json scanned;
    engine::JsonScanner scanner(spelling);
    if (!scanner.Number(scanned) || !scanner.AtEnd()) scanned = ReadJson(spelling);  // as its callers do
    // Alone, the number ends with the text; in the list, it ends at a bracket. The two endings can
    // take different paths through a reader, so both are read.
    for (const Json& read : {ReadJson(spelling), ReadJson("[" + spelling + "]")[0], scanned}) {
        // Unsigned is tried first: "1" must be unsigned, "-1" and "-0" signed.
        // "18446744073709551616" and "-9223372036854775809" fit neither and must become doubles.
        if (whole && unsignedFits) {
            if (!read.is_number_unsigned() || read.get<unsigned long long>() != asUnsigned)
                return ::testing::AssertionFailure() << spelling << " read as " << read.dump();
        } else if (whole && signedFits) {
            // is_number_integer is true for unsigned values as well, so the unsigned kind has to
            // be ruled out separately.
            if (!read.is_number_integer() || read.is_number_unsigned() || read.get<long long>() != asSigned)
                return ::testing::AssertionFailure() << spelling << " read as " << read.dump();
        } else {
            if (!read.is_number_float())
                return ::testing::AssertionFailure() << spelling << " read as " << read.type_name();
            const double value = read.get<double>();
            if (std::memcmp(&value, &real, sizeof value) != 0)
                return ::testing::AssertionFailure()
                       << spelling << " read as " << read.dump() << ", strtod gives " << Json(real).dump();
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// The list leans on range limits and rounding ties. "9007199254740993" stays a whole number, but
// "9007199254740993.0" lies halfway between the doubles 9007199254740992 and 9007199254740994 and
// must go to the even one, the former.
TEST(JsonReader, ReadsNumbersBitForBitAsTheCLibrary) {
    const char* const spellings[] = {
        "0", "-0", "0.0", "-0.0", "1", "-1", "0.1", "-14.068", "43.23", "0.30000000000000004", "1e2", "1E-2",
        "2.5e+3", "0.0e5", "1e0", "-1e-0", "1e22", "1e23", "1.5e-22", "9007199254740992.5", "9007199254740993",
        "9007199254740993.0", "9007199254740992e3", "4503599627370497.5", "1.7976931348623157e308",
        "1.7976931348623158e308", "2.2250738585072011e-308", "2.2250738585072014e-308", "4.9e-324", "5e-324",
        "2.4703282292062328e-324", "1e-400", "123456789012345678.9", "0.000123", "0.1000000000000000055511151231257827",
        "1.00000000000000011102230246251565404236316680908203125", "0.50000000000000000000000001",
        "123456789012345678901234567890", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "18446744073709551615", "18446744073709551616", "9999999999999999999",
        "-9999999999999999999", "10000000000000000000", "1234567890123456789e-5", "0.0000000000000000000000001",
        "3.4028234663852886e38", "1.401298464324817e-45", "0.7071067811865476", "1e-22", "8.589973e9",
        "89255.0e-22", "1e0000000000000000001", "1e-0000000000000000001",
    };
    for (const char* spelling : spellings) EXPECT_TRUE(ReadsAsTheCLibrary(spelling));
}

TEST(JsonReader, ReadsEveryNumberOfEveryShippedFileAsTheCLibrary) {
    std::vector<std::string> numbers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(engine::Assets::Root())) {
        if (entry.path().extension() != ".json") continue;
        // ReadText takes a name inside the assets folder, so the path found by the walk is made
        // relative to the root again.
        const auto text = engine::Assets::ReadText(std::filesystem::relative(entry.path(), engine::Assets::Root()).string());
        ASSERT_TRUE(text) << entry.path();
        for (std::string& spelling : NumbersIn(*text)) numbers.push_back(std::move(spelling));
    }
    // std::unique drops only neighbouring duplicates, hence the sort. Spellings are compared as
    // text: "1.0" and "1.00" are both kept and both checked.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (const std::string& spelling : numbers) EXPECT_TRUE(ReadsAsTheCLibrary(spelling));
    // Without a lower bound, an empty or wrong folder would pass with nothing checked.
    EXPECT_GT(numbers.size(), 1000u);  // scenes and meshes are full of them
}

TEST(JsonReader, ReadsWhatJsonParseReadsWithTheSameKindsOfNumbers) {
    // In the raw strings the backslash escapes reach the reader as written; the plain strings hold
    // the real bytes. With the repeated key "a", both readers have to settle on the same member.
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
        // An empty message stands for success. Messages are compared in full, so ReadJson must
        // fail on the same texts with the same wording and position.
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
    // Same recurses once per level as well, so a deeper text here also costs the test its own
    // stack.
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

namespace {

// The string values of `key` anywhere in `value`, sorted.
void StringsOf(const Json& value, const std::string& key, std::vector<std::string>& out) {
    // Appends in the order of the walk; the caller sorts before comparing.
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if (name == key && member.is_string()) out.push_back(member.get<std::string>());
            // Goes into every member, including one whose own name matched, so {"name": "A",
            // "children": [{"name": "B"}]} gives A and B.
            StringsOf(member, key, out);
        }
    } else if (value.is_array()) {
        for (const Json& element : value) StringsOf(element, key, out);
    }
}

}  // namespace

TEST(SceneJson, EveryShippedSceneReadsAsJsonParseWithInactiveChildrenLeftAsTheirText) {
    int skippedLists = 0;
    // Takes each entry directly in the folder, whatever its extension, so anything placed there
    // has to load as a scene.
    for (const auto& entry : std::filesystem::directory_iterator(engine::Assets::Root() / "scenes")) {
        SCOPED_TRACE(entry.path().string());
        const auto text = engine::Assets::ReadText("scenes/" + entry.path().filename().string());
        ASSERT_TRUE(text);
        Json read;
        // Its keys are addresses of objects inside `read`, so `read` must stay alive and unchanged
        // while the map is in use.
        engine::SkippedChildrenMap skipped;
        ASSERT_TRUE(engine::ReadSceneJson(*text, read, skipped));
        Json expected = Json::parse(*text);
        // Each list left as text is the parsed list, and names what it holds.
        const std::function<void(const Json&, Json&, const std::string&)> compare = [&](const Json& entries, Json& parsed,
                                                                                        const std::string& at) {
            // Walks both trees in step. An entry found in `skipped` has its text checked and is
            // not entered further, so lists nested inside that text are not counted on their own.
            for (size_t i = 0; i < entries.size(); ++i) {
                const Json& entry = entries[i];
                const std::string where = at + "/" + std::to_string(i);
                auto it = skipped.find(&entry.get_ref<const Json::object_t&>());
                if (it == skipped.end()) {
                    if (entry.contains("children")) compare(entry["children"], parsed[i]["children"], where + "/children");
                    continue;
                }
                ++skippedLists;
                const Json& children = parsed[i]["children"];
                EXPECT_TRUE(Same(ReadJson(it->second.text), children, where));
                const std::pair<const char*, const std::vector<std::string_view>*> lists[] = {
                    {"id", &it->second.ids},         {"name", &it->second.names}, {"tag", &it->second.tags},
                    {"template", &it->second.templates}, {"ref", &it->second.references}, {"type", &it->second.types}};
                for (const auto& [key, noted] : lists) {
                    // The noted views are copied into strings so that both sides can be sorted.
                    // Repeats count: a name used twice in the text has to be noted twice.
                    std::vector<std::string> strings, notedStrings(noted->begin(), noted->end());
                    StringsOf(children, key, strings);
                    std::sort(strings.begin(), strings.end());
                    std::sort(notedStrings.begin(), notedStrings.end());
                    EXPECT_EQ(notedStrings, strings) << where << " " << key;
                }
                // `read` has no children for this entry, so they are taken out of the parsed copy
                // too; the whole-tree comparison after the walk relies on it.
                parsed[i].erase("children");
            }
        };
        compare(read["objects"], expected["objects"], "/objects");
        EXPECT_TRUE(Same(read, expected));
    }
    // Guards against a reader that never skips, for which the comparison above would pass
    // trivially.
    EXPECT_GE(skippedLists, 20);  // the game scene's levels
}

TEST(SceneJson, AFaultInChildrenLeftAsTextIsLeftForJsonParseToReport) {
    const auto scene = [](const std::string& children) {
        // Splices the list into an inactive object, the place where children stay text, so any
        // fault lies in the part that is skipped.
        return R"({"objects": [{"name": "Level", "active": false, "children": )" + children + "}]}";
    };
    // Valid JSON, yet listed among the faults: 200 levels must be accepted and 300 declined.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const std::string fine[] = {
        R"([{"name": "A", "position": [1, -2.5e3, 0], "flag": true, "none": null, "kids": [[], {}]}])",
        "[]", "[ ]", "[\n  {\n   \"name\": \"caf\xc3\xa9\"\n  }\n ]", std::string(200, '[') + std::string(200, ']'),
    };
    for (const std::string& children : fine) {
        SCOPED_TRACE(children);
        Json read;
        engine::SkippedChildrenMap skipped;
        EXPECT_TRUE(engine::ReadSceneJson(scene(children), read, skipped));
        // One entry, for Level; the lists nested in its children add none.
        EXPECT_EQ(skipped.size(), 1u);
    }
    const std::string faults[] = {
        R"([{"name": "A"})",             // unbalanced
        R"([{"name": "A"]])",            // the wrong bracket
        R"([{"name": "A"}}])",           // one close too many
        R"([{"name": "A" "id": "b"}])",  // no comma
        R"([{"name": "A",}])",           // a trailing comma
        R"([{"name": "A\q"}])",          // a bad escape
        R"([{"name": "A\n"}])",          // an escape: the plain reader hands it on
        "[{\"name\": \"A\tB\"}]",        // a raw control character
        "[{\"name\": \"\xc3\"}]",        // broken UTF-8
        R"([{"position": [01]}])", R"([{"position": [1.]}])", R"([{"position": [-]}])", R"([{"position": [1e]}])",
        R"([{"position": [.5]}])", R"([{"position": [+1]}])", R"([{"on": tru}])", R"([{"on": nul}])",
        R"([{name: "A"}])", R"([{"name" "A"}])", deep,
        R"([{"name": "A)",  // the file ends inside a string
        "[", "[{",
    };
    for (const std::string& children : faults) {
        SCOPED_TRACE(children);
        Json read;
        engine::SkippedChildrenMap skipped;
        // False means that this path declines the text, not that the text is bad: the \n escape
        // and the deep nesting are valid JSON.
        EXPECT_FALSE(engine::ReadSceneJson(scene(children), read, skipped));
        // Entries noted before the fault was met must go as well, as their keys belong to the
        // abandoned read.
        EXPECT_TRUE(skipped.empty());
    }
}
