// How a peer's texts are cut to their bounds: whole when they fit, else the most of their
// start in whole UTF-8 characters and the mark, together within the bound.
#include "vlavclientd/PeerTextBounds.h"

#include "vlavcommon/FileNameText.h"

#include <gtest/gtest.h>

namespace {

const std::string Ellipsis = "\xe2\x80\xa6";

std::string Mark(std::size_t cut) { return Ellipsis + "[" + std::to_string(cut) + " bytes cut]"; }

TEST(PeerTextBounds, ATextPastItsBoundKeepsTheMostOfItsStartThatFitsWithTheMark)
{
    const std::string e = "\xc3\xa9"; // two bytes
    std::string accented;
    for (int i = 0; i < 50; ++i)
        accented += e;
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string cut;
    };
    const std::vector<Case> cases{
        {"empty", "", 40, ""},
        {"exactly the bound", std::string(40, 'a'), 40, std::string(40, 'a')},
        {"one byte more", std::string(41, 'a'), 40, std::string(23, 'a') + Mark(18)},
        {"a count of three digits", std::string(124, 'a'), 40, std::string(22, 'a') + Mark(102)},
        // Below 100 bytes cut the mark is a byte shorter, and a byte more is kept.
        {"a count that loses a digit", std::string(120, 'a'), 40, std::string(23, 'a') + Mark(97)},
        // 40 - 17 bytes of mark leave 23, which would split the twelfth character.
        {"whole characters", accented, 40, accented.substr(0, 22) + Mark(78)},
        {"a bound smaller than the mark", std::string(100, 'a'), 10, std::string(10, 'a')},
    };
    for (const auto& c : cases) {
        const std::string cut = PeerTextBounds::Cut(c.text, c.limit);
        EXPECT_EQ(cut, c.cut) << c.name;
        EXPECT_LE(cut.size(), c.limit) << c.name;
    }
    // The paths the daemon stores.
    const std::string path = "/" + std::string(29999, 'p');
    const std::string stored = PeerTextBounds::Cut(path, PeerTextBounds::PathBytes);
    EXPECT_EQ(stored.size(), PeerTextBounds::PathBytes);
    EXPECT_EQ(stored, path.substr(0, 4076) + Mark(30000 - 4076));
}

// A shown file name is cut in whole escapes: none is split, so the stored start reads as
// the name's start.
TEST(PeerTextBounds, AShownNameIsCutBetweenItsEscapes)
{
    const std::string escapes = "/a" + std::string(20, 'x');
    std::string bytes;
    for (int i = 0; i < 20; ++i)
        bytes += "\\xff";
    const std::string euro = "\xe2\x82\xac";
    const struct {
        const char* name;
        std::string shown;
        std::size_t limit;
        std::string cut;
    } cases[] = {
        {"fits", "/a\\xff", 40, "/a\\xff"},
        {"plain text as Cut cuts it", std::string(41, 'a'), 40, std::string(23, 'a') + Mark(18)},
        // 40 - 17 bytes of mark leave 23: "/a" and five escapes, the sixth would be split.
        {"escapes kept whole", "/a" + bytes, 40, "/a" + bytes.substr(0, 20) + Mark(60)},
        {"a tab and a backslash", "/a\\t\\\\" + bytes, 40, "/a\\t\\\\" + bytes.substr(0, 16) + Mark(64)},
        {"a bound smaller than the mark", "/a" + bytes, 10, "/a\\xff\\xff"},
        // A name that is UTF-8 is shown as it is: a backslash in it may stand before any
        // character, which is not split for it.
        {"a backslash before a character of three bytes", std::string(21, 'a') + "\\" + euro + std::string(30, 'b'),
         40, std::string(21, 'a') + "\\" + Mark(33)},
        {"a backslash and an x before it", std::string(19, 'a') + "\\x" + euro + std::string(30, 'b'), 40,
         std::string(19, 'a') + "\\x" + Mark(33)},
    };
    for (const auto& c : cases) {
        const std::string cut = PeerTextBounds::CutShown(c.shown, c.limit);
        EXPECT_EQ(cut, c.cut) << c.name;
        EXPECT_LE(cut.size(), c.limit) << c.name;
        EXPECT_TRUE(VELTRA::FileNameText::IsUtf8(cut)) << c.name;
    }
    // A name of PATH_MAX bytes that is no UTF-8, shown four times as long, is stored within
    // the bound of a path.
    std::string shown;
    for (int i = 0; i < 4095; ++i)
        shown += "\\xfe";
    const std::string stored = PeerTextBounds::CutShown(shown, PeerTextBounds::PathBytes);
    EXPECT_TRUE(stored == shown.substr(0, 4076) + Mark(shown.size() - 4076)) << stored.substr(4000);
}

TEST(PeerTextBounds, EveryPartOfAJoinedTextIsWithinItsBound)
{
    EXPECT_TRUE(PeerTextBounds::PartsWithin("", '|', 4));
    EXPECT_TRUE(PeerTextBounds::PartsWithin("abcd|ef||abcd", '|', 4));
    EXPECT_FALSE(PeerTextBounds::PartsWithin("abcde", '|', 4));
    EXPECT_FALSE(PeerTextBounds::PartsWithin("ab|abcde|cd", '|', 4));
    EXPECT_FALSE(PeerTextBounds::PartsWithin("ab|abcde", '|', 4));
}

TEST(PeerTextBounds, AReportLineHasItsPathAndItsFindingsTextsCut)
{
    const std::string path = "/" + std::string(5000, 'p');
    const std::string engine(2000, 'E');
    const std::string virus(2000, 'V');
    const std::string cutPath = PeerTextBounds::Cut(path, PeerTextBounds::PathBytes);
    const std::string cutEngine = PeerTextBounds::Cut(engine, PeerTextBounds::DetectionTextBytes);
    const std::string cutVirus = PeerTextBounds::Cut(virus, PeerTextBounds::DetectionTextBytes);
    struct Case {
        const char* name;
        std::string line;
        std::string cut;
    };
    const std::vector<Case> cases{
        {"short texts", "SOD-1\t/a\tINFECTED\tEngineA : /a : EICAR\tPackLevel : 0",
         "SOD-1\t/a\tINFECTED\tEngineA : /a : EICAR\tPackLevel : 0"},
        {"a long path", "SOD-1\t" + path + "\tINFECTED\tEngineA : " + path + " : EICAR",
         "SOD-1\t" + cutPath + "\tINFECTED\tEngineA : " + cutPath + " : EICAR"},
        {"long engine and detection texts",
         "SOD-1\t/a\tINFECTED\t" + engine + " : /a : " + virus + "\tEngineB : /a : x\tMD5Sum : 00",
         "SOD-1\t/a\tINFECTED\t" + cutEngine + " : /a : " + cutVirus + "\tEngineB : /a : x\tMD5Sum : 00"},
        // An object whose name holds the separator keeps it.
        {"a separator in the object", "SOD-1\t/a\tINFECTED\tE : /a : b : V", "SOD-1\t/a\tINFECTED\tE : /a : b : V"},
        {"no result", "SOD-1\t" + path, "SOD-1\t" + path},
        {"an empty result", "SOD-1\t" + path + "\t", "SOD-1\t" + cutPath + "\t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeerTextBounds::CutReportLine(c.line), c.cut) << c.name;
}

} // namespace
