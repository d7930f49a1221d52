#include "vlavcommon/Exclusion.h"
#include "vlavcommon/LogText.h"
#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/StringSetConvert.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

TEST(NumericVersion, ComparesComponentByComponent)
{
    struct {
        const char* left;
        const char* right;
        int expected;
    } cases[] = {
        {"1.2", "1.2", 0},
        {"1.2", "1.2.3", 0},     // the shorter list decides
        {"1.2.3", "1.2", 0},
        {"1.10", "1.9", 1},      // numbers, not text
        {"1.9", "1.10", -1},
        {"2.9", "2.2", 7},       // the difference itself
        {"15.5.1553", "15.5.1600", -47},
        {"1.x", "1.0", -1},
        {"1.0", "1.x", 1},
        {"1.x", "1.x", -1},      // the left side is looked at first
        {"1..2", "1.0.2", -1},   // an empty component is not a number
        {"1.-3", "1.0", -1},     // nor is a negative one
        {"1,000.2", "999.2", 1}, // "," separates thousands
        {"", "", -1},
        {"", "1", -1},
        {"1", "", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumericVersion::Compare(c.left, c.right), c.expected) << c.left << " vs " << c.right;
}

TEST(NumericVersion, ParsesOneNumberPerComponent)
{
    std::vector<int> numbers{42};
    NumericVersion::ParseStringIntoNumber("3..x.7", numbers);
    EXPECT_EQ(numbers, (std::vector<int>{42, 3, -1, -1, 7}));
}

TEST(Exclusion, ExcludesExistingFilesAndFolders)
{
    VeltraTesting::TempDir dir;
    std::filesystem::create_directories(dir / "a/sub");
    std::filesystem::create_directories(dir / "ab");
    std::ofstream(dir / "f") << "x";
    const std::string base = dir.path();
    // Root-relative spelling of the temporary folder (relative paths are taken from "/").
    const std::string relative = base.substr(1);

    struct {
        std::string path;
        std::set<std::string> excluded;
        bool expected;
    } cases[] = {
        {base + "/a", {base + "/a"}, true},
        {base + "/a/", {base + "/a"}, true},
        {base + "/a/x", {base + "/a"}, true},
        {base + "/a/sub/deep/file", {base + "/a"}, true},
        {base + "/ab", {base + "/a"}, false},
        {base + "/ab/x", {base + "/a"}, false},
        {base + "/A/x", {base + "/a"}, false},          // case matters
        {base + "/a/x", {base + "/a/"}, true},          // trailing "/" names the same folder
        {base + "/a", {base + "/a/"}, true},
        {base + "/ab/../a/x", {base + "/a"}, true},     // ".." resolved as text
        {relative + "/a/x", {base + "/a"}, true},
        {base + "/a/x", {relative + "/a"}, true},
        {base + "/gone/x", {base + "/gone"}, false},    // entry does not exist
        {base + "/f", {base + "/f"}, true},
        {base + "/f/x", {base + "/f"}, false},          // a file excludes only itself
        {base + "/fx", {base + "/f"}, false},
        {base + "/a/x", {"", base + "/gone", base + "/f", base + "/a"}, true},
        {base + "/a/x", {}, false},
        // The root folder excludes itself, not every path below it.
        {"/", {"/"}, true},
        {base + "/a/x", {"/"}, false},
        {"/etc", {"/"}, false},
        {base + "/a/x", {"//"}, false},
    };
    for (const auto& c : cases) {
        std::string entries;
        for (const auto& e : c.excluded)
            entries += "[" + e + "]";
        EXPECT_EQ(Exclusion::IsExcluded(c.path, c.excluded), c.expected) << c.path << " in " << entries;
    }
}

TEST(LogText, PeerTextCannotStartALogLineNorFloodTheLog)
{
    using VELTRA::LogText;
    const struct {
        std::string text;
        std::size_t max;
        std::string escaped;
    } cases[] = {
        {"debug", 256, "debug"},
        {"xx\n2024-01-01 forged line", 256, "xx\\n2024-01-01 forged line"},
        {"xx\nforged\r\tend", 256, "xx\\nforged\\r\\tend"},
        {std::string("a\0b\x1b[31m\x7f", 9), 256, "a\\x00b\\x1b[31m\\x7f"},
        {"back\\slash", 256, "back\\\\slash"},  // a real backslash stays distinguishable
        {"Gr\xc3\xbc" "\xc3\x9f" "e", 256, "Gr\xc3\xbc" "\xc3\x9f" "e"}, // UTF-8 passes
        {"a\xc2\x9b" "2J\xc2\xa0", 256, "a\\xc2\\x9b" "2J\xc2\xa0"}, // a C1 control character does not
        {"abcdef", 3, "abc...(6 bytes)"},
        {"abc", 3, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogText::Escape(c.text, c.max), c.escaped) << c.text;
    EXPECT_EQ(LogText::Escape(std::string(1 << 20, '\n')).size(), 2 * LogText::DefaultMaxBytes + 18);
    EXPECT_EQ(LogText::Size(std::string(1234, 'x')), "<1234 bytes>");
}

// What the logging set-up escapes once, call sites only bound; a text escaped to travel as
// one line reads back as it was.
TEST(LogText, CallSitesBoundAndEscapedLinesReadBack)
{
    using VELTRA::LogText;
    EXPECT_EQ(LogText::Clip("a\nb"), "a\nb");
    EXPECT_EQ(LogText::Clip("abcdef", 3), "abc...(6 bytes)");
    EXPECT_EQ(LogText::Clip(std::string(1 << 20, '\n')).size(), LogText::DefaultMaxBytes + 18);
    for (const std::string& text : std::vector<std::string>{"", "plain text", "back\\slash", "a\nb\r\tc", std::string("\0\x1b[2J\x7f", 6),
                                   "\xc2\x85 Gr\xc3\xbc\xc3\x9f" "e", "ends in \\"}) {
        SCOPED_TRACE(text);
        const std::string escaped = LogText::Escape(text, LogText::Whole);
        EXPECT_TRUE(std::none_of(escaped.begin(), escaped.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }));
        EXPECT_EQ(LogText::Plain(text), escaped == text);
        EXPECT_EQ(LogText::Unescape(escaped), text);
    }
    // What Escape never writes stays as it stands.
    EXPECT_EQ(LogText::Unescape("a\\q \\x4 \\xzz end\\"), "a\\q \\x4 \\xzz end\\");
}

TEST(StringSetConvert, SplitsAndJoins)
{
    using VELTRA::StringSetConvert;
    struct {
        const char* text;
        const char* separators;
        std::set<std::string> set;
    } cases[] = {
        {"b,,a,b", ",", {"a", "b"}},
        {"x; y|z", ";|", {"x", " y", "z"}}, // pieces are not trimmed
        {"B,a", ",", {"B", "a"}},
        {"", ",", {}},
        {",,", ",", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringSetConvert::StringToSet(c.text, c.separators), c.set) << c.text;

    EXPECT_EQ(StringSetConvert::SetToString({"b", "a"}, ";"), "a;b");
    EXPECT_EQ(StringSetConvert::SetToString({"only"}, ";"), "only");
    EXPECT_EQ(StringSetConvert::SetToString({}, ";"), "");
}

} // namespace
