// The session base without a server: list evaluation against the update folder, the
// clean-up, the text form of a list, checked writing and the update run's results.
#include "qorupdate/AUpdateSslSession.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using VELTRA::AUpdateBase;
using Tuple = AUpdateBase::Tuple;

// The content goes through a scratch file because the digest is taken by the same function the
// sessions use. The temporary stream closes at the end of its statement, so the data is on disk
// before it is read. The file is removed again, or tests that list the folder would find it.
std::string sha256(const std::string& content, const std::string& folder)
{
    const std::string path = folder + "/.digest";
    std::ofstream(path, std::ios::binary) << content;
    const std::string digest = VELTRA::AUpdateSslSession::Sha256OfFile(path);
    std::filesystem::remove(path);
    return digest;
}

// A session whose server is a map from name to content; SHA-256 checksums.
class FakeSession : public AUpdateBase {
public:
    using AUpdateBase::AUpdateBase;
    // Any value other than 0 is expected to end perform() at once and become its result.
    int versionResult = 0;
    bool listArrives = true;
    std::map<std::string, std::string> served;
    // Names in the order they were requested, including those the server map does not hold.
    std::vector<std::string> asked;

    int requestVersion() override { return versionResult; }
    // The test fills tupleList beforehand, so an arriving list amounts to evaluating it, which
    // fills downloadQueue.
    bool requestFileList() override
    {
        if (listArrives)
            evaluateTupleList();
        return listArrives;
    }
    // An empty digest counts as a mismatch, so a file that gave none cannot match an empty
    // expected value.
    bool isChecksumValid(const std::string& path, const std::string& expected) const override
    {
        const std::string digest = VELTRA::AUpdateSslSession::Sha256OfFile(path);
        return !digest.empty() && digest == expected;
    }
    bool requestFile() override
    {
        // A copy, because writeFile() takes the entry off downloadQueue and a reference to the
        // front would then dangle.
        const Tuple tuple = downloadQueue.front();
        asked.push_back(tuple[0]);
        auto found = served.find(tuple[0]);
        if (found == served.end())
            return false;
        // The result of writeFile() is dropped on purpose: the data did arrive, and a refused file
        // is counted in failedFiles() instead.
        writeFile(found->second, tuple);
        return true;
    }
};

class AUpdateBaseTest : public ::testing::Test {
protected:
    // Has to stay before session, whose initializer uses its path; members are initialized in the
    // order of declaration.
    VeltraTesting::TempDir dir;
    FakeSession session{dir.path(), "1"};

    void put(const std::string& name, const std::string& content) { std::ofstream(dir / name) << content; }
    // Gives the three fields of a list entry, name, size and checksum, all as text and matching
    // the content.
    Tuple tuple(const std::string& name, const std::string& content) const
    {
        return {name, std::to_string(content.size()), sha256(content, dir.path())};
    }
    std::vector<std::string> queued() const
    {
        std::vector<std::string> names;
        for (const auto& t : session.downloadQueue)
            names.push_back(t[0]);
        return names;
    }
};

// Each entry differs from its file in one respect, so the queue shows which check decided. A
// missing file, a wrong size and a wrong checksum are queued; a full match is not.
TEST_F(AUpdateBaseTest, EvaluationQueuesWhatIsMissingOrDifferent)
{
    put("same.dat", "same");
    // The file has 18 bytes and the list says 4, so the size alone is enough to queue it.
    put("size.zip", "longer than listed");
    // The listed checksum belongs to "abce", which has the same length, so here only the checksum
    // can tell the difference.
    put("sum.dat", "abcd");
    put("upper.dat", "upper");
    // The list writes this size as "1,234". The file must count as unchanged, which shows that the
    // thousands separator is accepted.
    put("comma.dat", std::string(1234, 'x'));
    // Its size "1x" is no number: the entry is skipped with a log message and does not count as a
    // failed file.
    put("letters.dat", "x");
    Tuple upper = tuple("upper.dat", "upper");
    for (auto& c : upper[2])
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    session.tupleList = {tuple("same.dat", "same"),
                         tuple("missing.zip", "m"),
                         {"size.zip", "4", "00"},
                         tuple("sum.dat", "abce"),
                         upper,
                         {"comma.dat", "1,234", sha256(std::string(1234, 'x'), dir.path())},
                         {"letters.dat", "1x", "00"}};
    VeltraTesting::LogCapture log("AUpdateBase");
    session.evaluateTupleList();
    // An upper-case checksum is compared as such by this fake: the real sessions ignore case.
    EXPECT_EQ(queued(), (std::vector<std::string>{"missing.zip", "size.zip", "sum.dat", "upper.dat"}));
    EXPECT_TRUE(session.zipFileQueued); // set by the present zip of the wrong size, not the missing one
    EXPECT_TRUE(log.contains("Size value \"1x\" for update file \"letters.dat\" could not be parsed, skipping."));
    EXPECT_TRUE(log.contains("Update files queued for installation: 4"));
    EXPECT_EQ(session.failedFiles(), 0u);

    // The second evaluation uses the same session to show that the queue and the zip flag start
    // afresh instead of keeping the first result.
    session.tupleList = {tuple("same.dat", "same")};
    session.evaluateTupleList();
    EXPECT_TRUE(session.downloadQueue.empty());
    EXPECT_FALSE(session.zipFileQueued);
    EXPECT_TRUE(log.contains("No files queued for installation, everything is up to date."));
}

TEST_F(AUpdateBaseTest, NamesThatAreNoPlainFileNamesAreRefused)
{
    // The explicit length keeps the NUL inside the last name; a plain literal would end at "a".
    for (const std::string& name : std::vector<std::string>{"../up.dat", "sub/a.dat", "/etc/passwd", "..", ".", std::string("a\0b", 3)})
        EXPECT_FALSE(AUpdateBase::IsPlainFileName(name)) << name;
    // Dots are refused only as the whole name "." or "..", not as part of a longer one, and a
    // backslash is an ordinary character here.
    for (const std::string name : {"a.dat", "..a", "a..", "a b", "a\\b"})
        EXPECT_TRUE(AUpdateBase::IsPlainFileName(name)) << name;

    // One entry has a path for a name and one lacks its checksum. Both count as failed, while the
    // valid entry after them is still queued.
    session.tupleList = {{"../up.dat", "1", "00"}, {"short", "1"}, tuple("ok.dat", "ok")};
    session.evaluateTupleList();
    EXPECT_EQ(queued(), std::vector<std::string>{"ok.dat"});
    EXPECT_EQ(session.failedFiles(), 2u);
}

TEST_F(AUpdateBaseTest, CleanUpKeepsListedFilesWhateverTheFolderSpelling)
{
    put("keep.dat", "k");
    put("drop.dat", "d");
    std::filesystem::create_directories(dir / "full");
    put("full/inside", "i");
    std::filesystem::create_directories(dir / "empty");

    // An empty list must not be read as "no file belongs here", which would empty the whole
    // folder.
    session.cleanFilesNotInTupleList(); // nothing listed: nothing removed
    EXPECT_TRUE(std::filesystem::exists(dir / "drop.dat"));

    VeltraTesting::LogCapture log("AUpdateBase");
    // The doubled slash makes the folder's spelling differ from the plain path; keep.dat has to be
    // recognized as listed all the same.
    session.setPath(dir.path() + "//");
    session.tupleList = {tuple("keep.dat", "k")};
    session.cleanFilesNotInTupleList();
    EXPECT_TRUE(std::filesystem::exists(dir / "keep.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "drop.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "empty"));
    EXPECT_TRUE(std::filesystem::exists(dir / "full/inside")); // a folder only when empty
    // Trying to remove the folder that still holds a file raises an exception. It is logged, and
    // the other entries are cleaned up regardless.
    EXPECT_TRUE(log.containsPart("Exception while removing unused local file"));

    session.setPath(dir / "absent");
    // There is nothing to compare; the test passes if no exception leaves the call.
    session.cleanFilesNotInTupleList(); // a missing folder is no failure
}

TEST_F(AUpdateBaseTest, TextFormOfAList)
{
    // Each F="..." holds one entry with fields split at the bars, and the text around it is
    // ignored. Blanks are trimmed and empty fields dropped, so the four parts of the first entry
    // become three.
    const auto list = session.createTupleListFromRaw("x F=\" a.dat | 12 |  | ab \" y F=\"b.dat|3|cd\"");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front(), (Tuple{"a.dat", "12", "ab"}));
    EXPECT_EQ(list.back(), (Tuple{"b.dat", "3", "cd"}));
    EXPECT_TRUE(session.createTupleListFromRaw("").empty());
}

TEST_F(AUpdateBaseTest, WritesOnlyVerifiedFiles)
{
    const Tuple good = tuple("good.dat", "content");
    // The entries are a good file, one that will get the wrong content and one whose name leads
    // out of the folder.
    session.downloadQueue = {good, tuple("bad.dat", "expected"), {"../bad.dat", "1", "00"}};
    EXPECT_TRUE(session.writeFile("content", good));
    // A written file leaves the queue, which brings the next entry to the front for the calls
    // below.
    EXPECT_EQ(session.downloadQueue.size(), 2u);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "good.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    VeltraTesting::LogCapture log("AUpdateBase");
    EXPECT_FALSE(session.writeFile("tampered", session.downloadQueue.front()));
    // The refused bad.dat has left the queue too, so the front is now "../bad.dat". Both refusals
    // count as failed files.
    EXPECT_FALSE(session.writeFile("x", session.downloadQueue.front()));
    EXPECT_TRUE(session.downloadQueue.empty());
    EXPECT_EQ(session.failedFiles(), 2u);
    EXPECT_TRUE(log.containsPart("Invalid checksum for file \"" + (dir / "bad.dat") + "\""));
    // Nothing but the verified file, no staging leftovers, nothing outside.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"good.dat"});
}

TEST_F(AUpdateBaseTest, ACorruptDownloadNeverReplacesTheInstalledFile)
{
    put("a.dat", "old");
    // Expected and delivered content are both four bytes long, so the size cannot give the
    // corruption away and the checksum has to.
    const Tuple expected = tuple("a.dat", "new!");
    session.downloadQueue = {expected};
    EXPECT_FALSE(session.writeFile("bad!", expected));
    std::ifstream in(dir / "a.dat");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

TEST_F(AUpdateBaseTest, RunResults)
{
    // A result from requestVersion() is passed through unchanged; 5705, by contrast, is what the
    // run itself gives when the list or a file is missing.
    session.versionResult = 5713;
    EXPECT_EQ(session.perform(), 5713);

    session.versionResult = 0;
    session.listArrives = false;
    EXPECT_EQ(session.perform(), 5705);

    session.listArrives = true;
    session.tupleList = {tuple("a.dat", "a"), tuple("b.dat", "b"), tuple("c.dat", "c")};
    // b.dat is missing in the middle of the list, to show that the run goes on to c.dat and fails
    // at the end.
    session.served = {{"a.dat", "a"}, {"c.dat", "c"}};
    VeltraTesting::LogCapture log("AUpdateBase");
    EXPECT_EQ(session.perform(), 5705);
    EXPECT_EQ(session.asked, (std::vector<std::string>{"a.dat", "b.dat", "c.dat"}));
    EXPECT_TRUE(log.contains("Could not retrieve update file, skipping."));

    // a.dat and c.dat were installed by the failed run and match the list, so only b.dat is
    // requested again. The result 0 also shows that the earlier failure is not carried over.
    session.asked.clear();
    session.served["b.dat"] = "b";
    EXPECT_EQ(session.perform(), 0);
    EXPECT_EQ(session.asked, std::vector<std::string>{"b.dat"});

    // A wrong checksum fails the run although the data arrived.
    std::filesystem::remove(dir / "b.dat");
    // "B" has the same size as the expected "b" and differs in its checksum alone.
    session.served["b.dat"] = "B";
    EXPECT_EQ(session.perform(), 5705);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.dat"));
}

// A run is bounded beside each file: a list of more files than a set has is refused whole,
// so is one whose queued files add up to more than the run may fetch; files whose size the
// list does not tell are fetched until that budget is spent. Each fails the run with 5705.
TEST_F(AUpdateBaseTest, ARunIsBoundedInFilesAndBytes)
{
    const std::string ten(10, 'x');
    struct Case {
        const char* name;
        std::size_t maxFiles;
        std::uint64_t maxBytes;
        std::vector<Tuple> list;
        int result;
        std::vector<std::string> asked;
        // An empty text means that no log message is checked for the case.
        const char* logged;
    };
    // The word "unknown" is accepted as a size and the file is queued, unlike the unparsable "1x"
    // above.
    const auto unlisted = [&](const std::string& name) { return Tuple{name, "unknown", sha256(ten, dir.path())}; };
    // Both limits are inclusive: two files of at most 2 pass, and so do 20 bytes of at most 20.
    // Beyond them the list is refused before any request, hence the empty lists of names. With
    // unknown sizes the budget is checked between files: after a.dat 10 of 15 bytes are used,
    // b.dat brings the sum to 20, and c.dat is given up.
    const Case cases[] = {
        {"as many files as allowed", 2, 100, {tuple("a.dat", ten), tuple("b.dat", ten)}, 0, {"a.dat", "b.dat"}, ""},
        {"one file more", 2, 100, {tuple("a.dat", ten), tuple("b.dat", ten), tuple("c.dat", ten)}, 5705, {},
         "Update file list of 3 files refused: a set has at most 2."},
        {"as many bytes as allowed", 10, 20, {tuple("a.dat", ten), tuple("b.dat", ten)}, 0, {"a.dat", "b.dat"}, ""},
        {"a byte more", 10, 19, {tuple("a.dat", ten), tuple("b.dat", ten)}, 5705, {},
         "Update file list refused: its files add up to more than the 19 bytes a run may fetch."},
        {"sizes the list does not tell", 10, 15, {unlisted("a.dat"), unlisted("b.dat"), unlisted("c.dat")}, 5705,
         {"a.dat", "b.dat"}, "The run fetched more than the 15 bytes it may; 1 queued files given up."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left by the previous case would count as up to date and would not be requested.
        for (const char* name : {"a.dat", "b.dat", "c.dat"})
            std::filesystem::remove(dir / name);
        session.asked.clear();
        session.served = {{"a.dat", ten}, {"b.dat", ten}, {"c.dat", ten}};
        session.tupleList.assign(c.list.begin(), c.list.end());
        session.setRunLimits(c.maxFiles, c.maxBytes);
        VeltraTesting::LogCapture log("AUpdateBase");
        EXPECT_EQ(session.perform(), c.result);
        EXPECT_EQ(session.asked, c.asked);
        // Tests the first character, which is the terminating NUL for an empty text.
        if (*c.logged)
            EXPECT_TRUE(log.contains(c.logged, Poco::Message::PRIO_ERROR)) << testing::PrintToString(log.texts());
    }
}

} // namespace
