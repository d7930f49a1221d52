/*
 * Exercises the result record of one scanned object from three sides. The first tests parse a
 * tab-separated result line into a record and print it back, including replies that cannot be
 * understood. The next ones add findings one after another and check which overall state results,
 * while per-engine results are kept apart from that state. The last ones use a real file in a
 * temporary folder to check the file queries, the MD5 digest and the starting values.
 */
#include "vlavcommon/ObjectContainer.h"

#include "testing/TempRoot.h"

#include <Poco/FileStream.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using VELTRA::ObjectContainer;
using R = ObjectContainer::ScanResult;

// The members follow the order of the text line, engine before name. addScanResult takes them
// differently, with the object name first and the engine second.
struct Finding {
    std::string engine, name, virus;
};

// One input line with the values expected after parsing. The placeholder flag is handed to
// fromString as its third argument, and the findings are compared by position, so their order
// matters.
struct ParseCase {
    const char* title;
    std::string line;
    bool placeholder;
    R::State state;
    std::vector<Finding> findings;
    uint64_t packLevel;
    std::string md5;
    std::string timeStamp;
};

// Being a std::string, it lets the rows below join it to literals with +, which two plain literals
// would not allow.
const std::string T = "\t";

// Fields are separated by tabs and the parts of a field by " : ". In "EngineA : /x/a.zip : inner :
// Eicar-Test" the engine ends at the first separator and the virus starts after the last one, so
// the name in between keeps its own separator as "/x/a.zip : inner". The number of a pack level
// may carry a thousands comma: "1,024" is read as 1024. When a pack level cannot be read, the
// state turns into ERROR and the level stays 0, but findings already listed in the line are kept.
std::vector<ParseCase> parseCases()
{
    return {
        {"ok", "OK", false, R::OK, {}, 0, "", ""},
        {"unknown word", "CLEAN" + T + "E : f : v", false, R::ERROR, {{"E", "f", "v"}}, 0, "", ""},
        {"state word is case-sensitive", "infected", false, R::ERROR, {}, 0, "", ""},
        {"every state word", "FILEREADERROR", false, R::FILEREADERROR, {}, 0, "", ""},
        {"object names keep their separators", "INFECTED" + T + "EngineA : /x/a.zip : inner : Eicar-Test", false,
         R::INFECTED, {{"EngineA", "/x/a.zip : inner", "Eicar-Test"}}, 0, "", ""},
        {"one-piece fields are ignored", "CURED" + T + "E : /f : v" + T + "INFECTED", false, R::CURED,
         {{"E", "/f", "v"}}, 0, "", ""},
        {"options", "SUSPICIOUS" + T + " E : /f : v " + T + "PackLevel : 1,024" + T + "MD5Sum : abc" + T +
                        "TimeStamp : 2026-01-02 03:04:05" + T + "Other : x",
         false, R::SUSPICIOUS, {{"E", "/f", "v"}}, 1024, "abc", "2026-01-02 03:04:05"},
        {"the line's state wins over the findings'", "SKIP" + T + "E : /f : v", false, R::SKIP, {{"E", "/f", "v"}},
         0, "", ""},
        {"skip placeholder", "SKIP", true, R::SKIP, {{"..", "No result set given", ".."}}, 0, "", ""},
        {"no placeholder when asked not to", "SKIP", false, R::SKIP, {}, 0, "", ""},
        {"no placeholder when details exist", "ERROR" + T + "MD5Sum : 00", true, R::ERROR, {}, 0, "00", ""},
        // The scan server answers a skipped or failed scan with a text of several lines.
        {"skip reply as clients receive it", "SKIP\nObject skipped!\n", true, R::ERROR,
         {{"..", "No result set given", ".."}}, 0, "", ""},
        {"error reply as clients receive it", "ERROR\nObject invalid!\n", false, R::ERROR, {}, 0, "", ""},
        {"bare error word", "ERROR\n", false, R::ERROR, {}, 0, "", ""},
        // A reply we cannot read is an error for the caller, never an exception.
        {"pack level not a number", "INFECTED" + T + "E : /f : v" + T + "PackLevel : deep", false, R::ERROR,
         {{"E", "/f", "v"}}, 0, "", ""},
        {"pack level negative", "OK" + T + "PackLevel : -1", false, R::ERROR, {}, 0, "", ""},
        {"pack level too large", "INFECTED" + T + "PackLevel : 99999999999999999999999", false, R::ERROR, {}, 0,
         "", ""},
    };
}

TEST(ScanResultLine, ParsesEveryFieldKind)
{
    for (const auto& c : parseCases()) {
        SCOPED_TRACE(c.title);
        auto object = R::fromString("/scanned", c.line, c.placeholder);
        // Ends the test here, because the checks below dereference the result.
        ASSERT_TRUE(object);
        EXPECT_EQ(object->filePath(), "/scanned");
        EXPECT_EQ(object->state(), c.state);
        // The loop indexes both lists by the expected size, so a different count has to stop the
        // test before at(i) is called.
        ASSERT_EQ(object->count(), c.findings.size());
        for (std::size_t i = 0; i < c.findings.size(); ++i) {
            EXPECT_EQ(object->at(i).engine(), c.findings[i].engine);
            EXPECT_EQ(object->at(i).name(), c.findings[i].name);
            EXPECT_EQ(object->at(i).virus(), c.findings[i].virus);
        }
        EXPECT_EQ(object->packLevel(), c.packLevel);
        EXPECT_EQ(object->md5(), c.md5);
        EXPECT_EQ(object->timeStamp(), c.timeStamp);
    }
}

// Without any text there is no record at all, and asking for the placeholder does not change that.
// This differs from a bare "SKIP", which does give a record.
TEST(ScanResultLine, EmptyLineGivesNoObject)
{
    EXPECT_FALSE(R::fromString("/x", "", true));
    EXPECT_FALSE(R::fromString("/x", "", false));
}

// The printed line depends on the state first: OK suppresses every detail, although the record
// still holds them. The later change of state makes the same details appear.
TEST(ScanResultLine, OkIsTheBareWordAndAnUnknownStateHasNoWord)
{
    ObjectContainer object("/f");
    EXPECT_EQ(object.toString(), "OK");
    object.addScanResult(R::SKIP, "/f", "E", "v", 0); // SKIP does not raise the state
    object.setPackLevel(3);
    object.setBuffer("x");
    object.createMD5();
    EXPECT_EQ(object.toString(), "OK");
    // The value 7 has no state word, so the line starts directly with a tab. The finding, the pack
    // level 3 and the MD5 of "x" that OK had hidden are now printed.
    object.setState(static_cast<R::State>(7));
    EXPECT_EQ(object.toString(), "\tE : /f : v\tPackLevel : 3\tMD5Sum : 9dd4e461268c8034f5c8564e155c67a6");
    // The empty first field is not a known state word, so reading the line back ends in ERROR
    // instead of a guessed state.
    EXPECT_EQ(R::fromString("/f", object.toString(), false)->state(), R::ERROR);
    ObjectContainer bare("/g");
    bare.setState(R::INFECTED);
    // With no details the line is the word alone, without a trailing tab.
    EXPECT_EQ(bare.toString(), "INFECTED");
}

// Parsing a printed line and printing it again must give the identical text. The second finding is
// the hard part, since its name "/f : inner" contains the separator itself.
TEST(ScanResultLine, RoundTripsEveryDetail)
{
    ObjectContainer object("/f");
    object.addScanResult(R::INFECTED, "/f", "EngineA", "Eicar-Test", 2);
    object.addScanResult(R::SUSPICIOUS, "/f : inner", "EngineB", "Heur", 0);
    object.setPackLevel(2);
    object.setBuffer("abc");
    object.createMD5();
    object.createTimeStamp("%Y-%m-%d %H:%M:%S");
    const std::string line = object.toString();
    // The time stamp is taken from the object because it changes from run to run; the digest is
    // the fixed MD5 of "abc".
    EXPECT_EQ(line, "INFECTED\tEngineA : /f : Eicar-Test\tEngineB : /f : inner : Heur\tPackLevel : 2"
                    "\tMD5Sum : 900150983cd24fb0d6963f7d28e17f72\tTimeStamp : " +
                        object.timeStamp());
    // The format gives 10 characters for the date, one space and 8 for the time, 19 in all.
    EXPECT_EQ(object.timeStamp().size(), 19u);

    auto parsed = R::fromString("/f", line, false);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toString(), line);
    EXPECT_EQ(parsed->at(1).name(), "/f : inner");
}

// The findings are added in the listed order, which decides the outcome in several rows.
struct RaiseCase {
    const char* title;
    std::vector<std::pair<R::State, std::string>> added; // state, object name
    R::State expected;
};

// A cure counts for the object name it was reported for. With x and y infected and only x cured, y
// is still open and the state stays INFECTED; once y is cured too, it becomes CURED. A weaker
// finding such as SUSPICIOUS does not lower INFECTED.
TEST(ScanResultState, FindingsRaiseTheOverallState)
{
    const RaiseCase cases[] = {
        {"infected then suspicious", {{R::INFECTED, "/f"}, {R::SUSPICIOUS, "/f"}}, R::INFECTED},
        {"suspicious then infected", {{R::SUSPICIOUS, "/f"}, {R::INFECTED, "/f"}}, R::INFECTED},
        {"infected then cured, same object", {{R::INFECTED, "/f"}, {R::CURED, "/f"}}, R::CURED},
        {"cured alone", {{R::CURED, "/f"}}, R::CURED},
        // An object that still holds an infection never reads as cured.
        {"one of two infections cured", {{R::INFECTED, "/a.zip/x"}, {R::INFECTED, "/a.zip/y"}, {R::CURED, "/a.zip/x"}},
         R::INFECTED},
        {"both infections cured", {{R::INFECTED, "/a.zip/x"}, {R::INFECTED, "/a.zip/y"}, {R::CURED, "/a.zip/x"},
                                   {R::CURED, "/a.zip/y"}},
         R::CURED},
        {"infected after cured", {{R::CURED, "/f"}, {R::INFECTED, "/g"}}, R::INFECTED},
        {"errors and skips do not change it", {{R::SUSPICIOUS, "/f"}, {R::ERROR, "/f"}, {R::SKIP, "/f"}}, R::SUSPICIOUS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ObjectContainer object("/f");
        // Engine and virus are the same for every finding, so only state and object name can make
        // a difference.
        for (const auto& [state, name] : c.added)
            object.addScanResult(state, name, "EngineA", "Virus", 0);
        EXPECT_EQ(object.state(), c.expected);
        // Findings are recorded even when they leave the state alone, as ERROR and SKIP do.
        EXPECT_EQ(object.count(), c.added.size());
    }
}

TEST(ScanResultState, OutOfRangeFindingThrows)
{
    ObjectContainer object("/f");
    object.addScanResult(R::INFECTED, "/f", "E", "v", 0);
    EXPECT_NO_THROW(object.at(0));
    EXPECT_THROW(object.at(1), std::out_of_range);
}

// The second argument is the key. Setting "EngineA" twice leaves one entry holding the later
// values, so three calls give a count of two.
TEST(ScanResultState, EngineResultsAreKeyedAndReplaced)
{
    ObjectContainer object("/f");
    EXPECT_EQ(ObjectContainer::EngineResult().ScanState(), R::SKIP);
    object.setEngineResult(R::OK, "EngineA", "BDEngine");
    object.setEngineResult(R::INFECTED, "EngineA", "BDEngine2");
    object.setEngineResult(R::OK, "EngineB", "VLEngine");
    EXPECT_EQ(object.EngineResultCount(), 2u);
    EXPECT_EQ(object.engineResults().at("EngineA").EngineName(), "BDEngine2");
    EXPECT_EQ(object.engineResults().at("EngineA").ScanState(), R::INFECTED);
    // An INFECTED engine result does not touch the overall state; in these tests that moves
    // through findings or setState.
    EXPECT_EQ(object.state(), R::OK);
}

// Two names are in play: validity is checked against the name given at construction, while the
// digest follows the current file path or the buffer.
TEST(ObjectContainerFile, QueriesTheConstructionNameAndHashesThePath)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "sample";
    {
        // The inner block closes the stream, so the whole content is written out before the size
        // and digest are taken.
        Poco::FileOutputStream out(path);
        out << std::string(250000, 'a'); // spans several read blocks
    }
    ObjectContainer object(path);
    EXPECT_TRUE(object.isValid());
    EXPECT_TRUE(object.isReadable());
    EXPECT_EQ(object.size(), 250000u);
    object.createMD5();
    EXPECT_EQ(object.md5().size(), 32u);
    const std::string fileDigest = object.md5();

    // The same bytes from memory must give the digest of the file, whichever way they are read.
    object.setBuffer(std::string(250000, 'a'));
    object.createMD5();
    EXPECT_EQ(object.md5(), fileDigest);

    object.setBuffer("");
    object.setFilePath(dir / "missing");
    EXPECT_TRUE(object.isValid()); // still the construction name
    // A path that cannot be read gives the digest of zero bytes and replaces the earlier one, so
    // no stale value remains.
    object.createMD5();
    EXPECT_EQ(object.md5(), "d41d8cd98f00b204e9800998ecf8427e"); // empty input

    EXPECT_FALSE(ObjectContainer(dir.path()).isValid()); // a folder
    EXPECT_FALSE(ObjectContainer(dir / "missing").isValid());
    EXPECT_FALSE(ObjectContainer("").isValid());
}

TEST(ObjectContainerFile, StartsWithItsDefaults)
{
    // Taken before construction; as the steady clock never runs backwards, the start time cannot
    // be earlier.
    const auto before = std::chrono::steady_clock::now();
    ObjectContainer object("/x");
    EXPECT_GE(object.StartTime(), before);
    EXPECT_TRUE(object.ArchiveScan());
    EXPECT_EQ(object.ArchiveLimitKB(), 300u);
    EXPECT_EQ(object.fileLength(), 0u);
    EXPECT_EQ(object.state(), R::OK);
    EXPECT_EQ(object.count(), 0u);
}

} // namespace
