#include "vlavcommon/FileNameText.h"

#include <gtest/gtest.h>

namespace {

using VELTRA::FileNameText;

TEST(FileNameText, TellsWellFormedUtf8FromOtherBytes)
{
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"/data/plain.com", true},
        {"/data/gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80", true}, // two, three and four bytes
        {"/data/bad\xff\xfe.com", false},
        {"\x80", false},                 // a continuation byte alone
        {"\xc3", false},                 // cut short
        {"\xc3(", false},                // a lead byte without its continuation
        {"\xc0\xaf", false},             // an overlong "/"
        {"\xe0\x80\xaf", false},         // overlong in three bytes
        {"\xed\xa0\x80", false},         // a surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", true}, // the highest values of three and four bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameText::IsUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(FileNameText, ShowsANameThatIsNoTextWithEscapes)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        // Text without a TAB stays as it is, line breaks and backslashes included.
        {"/data/a\nb\\c \xe2\x82\xac.com", "/data/a\nb\\c \xe2\x82\xac.com"},
        {"/data/bad\xff\xfe.com", "/data/bad\\xff\\xfe.com"},
        {"/data/tab\there.com", "/data/tab\\there.com"},
        // Once escaped, every escape is used, so the form reads one way.
        {"/a\\b\tc\nd\x01", "/a\\\\b\\tc\\nd\\x01"},
        {"\xe2\x82\xac\xff\xe2\x82", "\xe2\x82\xac\\xff\\xe2\\x82"},
        {"\xc2\x85\xff", "\\xc2\\x85\\xff"}, // a C1 control character as LogText shows it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameText::Shown(c.name), c.shown) << c.name;
        EXPECT_TRUE(FileNameText::IsUtf8(FileNameText::Shown(c.name))) << c.name;
    }
}

} // namespace
