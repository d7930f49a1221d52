// The plug-in's parts on their own: file handler, signature database, profile
// view, and the engine class built directly (to steer its clock).
#include "BDTestSupport.h"

#include "bdav/BDAVProfile.h"
#include "bdav/BDDataBase.h"
#include "bdav/BDEngine.h"
#include "bdav/FileIOHandler.h"

#include "scancache/CacheKey.h"
#include "scancache/ContentDigest.h"
#include "vlavcommon/ObjectContainer.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <list>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using VELTRA::BDDataBase;
using VELTRA::FileIOHandler;
using VELTRA::ObjectContainer;
using VELTRA::ScanProfile;
using Chunks = std::list<std::pair<int, int>>;

// Digest over the whole string in one go. It depends on the order of the bytes but not on how they
// were split into updates, so it can be compared with a handler's digest over several reads.
std::string sha256(const std::string& bytes)
{
    VELTRA::ContentDigest digest;
    digest.update(bytes.data(), bytes.size());
    return digest.finish();
}

TEST(FileIOHandler, ReadsRecordChunksAndFeedTheDigest)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "f";
    // The two halves differ, so reading them out of order gives other bytes and another digest
    // than the file as a whole.
    const std::string content = std::string(3000, 'a') + std::string(3000, 'b');
    BDTest::writeFile(path, content);
    FileIOHandler handler(path, true);
    ASSERT_TRUE(handler.Init());
    EXPECT_EQ(handler.ConnectionState(), 1);
    EXPECT_EQ(handler.Name(), path);
    EXPECT_EQ(handler.Size(), 6000u);

    unsigned char buf[4096];
    // From offset 4000 only 2000 of the 6000 bytes are left, so a request for 4096 is cut short
    // and not refused.
    EXPECT_EQ(handler.Read(buf, 4000, 4096), 2000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2000), content.substr(4000));
    EXPECT_EQ(handler.Read(buf, 0, 4000), 4000) << "a seek back";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4000), content.substr(0, 4000));
    EXPECT_EQ(handler.Read(buf, 6000, 10), 0) << "at the end";
    EXPECT_EQ(handler.Read(buf, 7000, 10), 0) << "past the end";
    EXPECT_EQ(handler.Read(buf, -1, 10), -1);
    EXPECT_EQ(handler.Read(buf, 0, -1), -1);
    // Just the two reads that returned data are recorded, each with the length served; reads at or
    // past the end and refused ones leave no chunk.
    EXPECT_EQ(handler.chunks, (Chunks{{4000, 2000}, {0, 4000}}));
    // 2000 + 4000 happens to equal the file size although the reads were out of order, so this
    // count alone does not tell whether the digest is that of the file.
    EXPECT_EQ(handler.hashedBytes, 6000u);

    EXPECT_EQ(handler.End("ignored"), 0);
    // The digest is taken over the bytes in the order they were read.
    EXPECT_EQ(handler.digest, sha256(content.substr(4000) + content.substr(0, 4000)));
    // Cleanup ends the connection: the state goes from 1 to -6, the value that a handler whose
    // Init failed also reports.
    handler.Cleanup();
    EXPECT_EQ(handler.ConnectionState(), -6);
}

// Over the content a cache lookup read, the handler serves and records the same reads as
// over the file; the digest is the lookup's for a whole front-to-back read, otherwise that
// of the bytes in the order read. It never changes anything.
TEST(FileIOHandler, ContentOfALookupIsServedLikeTheFile)
{
    const std::string content = std::string(3000, 'a') + std::string(3000, 'b');
    auto shared = std::make_shared<const std::string>(content);
    const std::string lookupDigest = sha256(content);
    struct Case {
        const char* label;
        Chunks reads;
        std::string digest;
    } cases[] = {
        {"whole, in order", {{0, 4096}, {4096, 4096}}, lookupDigest},
        {"with a seek back", {{4000, 4096}, {0, 4000}}, sha256(content.substr(4000) + content.substr(0, 4000))},
        {"a part only", {{0, 100}}, sha256(content.substr(0, 100))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FileIOHandler handler(shared, lookupDigest, "/named/in/logs");
        ASSERT_TRUE(handler.Init());
        EXPECT_EQ(handler.Size(), 6000u);
        Chunks expected;
        for (const auto& [offset, length] : c.reads) {
            unsigned char buf[4096];
            const int64_t n = handler.Read(buf, offset, length);
            // The second request of the first case starts at 4096 with length 4096, but min(4096,
            // 6000 - 4096) leaves 1904 bytes.
            const auto served = std::min<int64_t>(length, 6000 - offset);
            ASSERT_EQ(n, served);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), content.substr(offset, n));
            expected.emplace_back(offset, static_cast<int>(n));
        }
        unsigned char buf[16];
        // These two reads return no data and must change neither the chunks nor the digest, both
        // of which are checked afterwards.
        EXPECT_EQ(handler.Read(buf, 6000, 10), 0) << "at the end";
        EXPECT_EQ(handler.Read(buf, -1, 10), -1);
        EXPECT_EQ(handler.chunks, expected);
        EXPECT_EQ(handler.End(""), 0);
        EXPECT_EQ(handler.digest, c.digest);
        // The content is shared with its other holders, so both ways of changing it must be
        // refused; the last check compares the string itself.
        const unsigned char data[] = "XY";
        EXPECT_EQ(handler.Write(data, 0, 2), -1);
        EXPECT_FALSE(handler.Truncate());
        EXPECT_EQ(*shared, content);
    }
}

TEST(FileIOHandler, WritesTruncatesAndRefusesChangesWhenReadOnly)
{
    BDTest::LogCapture log({"iobasescan.FileIOHandler"});
    VeltraTesting::TempDir dir;
    const std::string path = dir / "f";
    BDTest::writeFile(path, "0123456789");

    FileIOHandler readOnly(path, true);
    ASSERT_TRUE(readOnly.Init());
    const unsigned char data[] = "XY";
    EXPECT_EQ(readOnly.Write(data, 0, 2), -1);
    EXPECT_TRUE(log.contains("FileIOHandler::Write called on readonly file " + path));
    EXPECT_FALSE(readOnly.Resize(5));
    EXPECT_FALSE(readOnly.Truncate());
    EXPECT_EQ(BDTest::readFile(path), "0123456789") << "a read-only handler changes nothing";

    FileIOHandler writable(path, false);
    ASSERT_TRUE(writable.Init());
    // Writes two bytes at offset 4, without the literal's closing zero: 45 becomes XY and the
    // length stays 10.
    EXPECT_EQ(writable.Write(data, 4, 2), 2);
    EXPECT_EQ(BDTest::readFile(path), "0123XY6789");
    EXPECT_TRUE(writable.Truncate());
    EXPECT_EQ(BDTest::readFile(path), "");
    EXPECT_EQ(writable.ConnectionState(), 1) << "the truncated file stays open";

    // A failed Init leaves a handler that can still be asked: size 0, reads answer -1 and Truncate
    // is refused.
    FileIOHandler missing(dir / "missing", true);
    EXPECT_FALSE(missing.Init());
    EXPECT_FALSE(missing.Truncate());
    EXPECT_EQ(missing.ConnectionState(), -6);
    EXPECT_EQ(missing.Size(), 0u);
    unsigned char buf[4];
    EXPECT_EQ(missing.Read(buf, 0, 4), -1);
    EXPECT_FALSE(Poco::File(dir / "missing").exists()) << "nothing is created";
}

// A handler over the scan server's descriptor reads and changes that very file, whatever
// the path names meanwhile; the descriptor stays the caller's.
TEST(FileIOHandler, ServesTheFileBehindTheCallersDescriptor)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "f";
    const std::string victim = dir / "victim";
    BDTest::writeFile(path, "scanned content");
    BDTest::writeFile(victim, "precious");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // From here on the path leads to victim while the descriptor still refers to the moved file. A
    // handler that opened the path again would read and truncate the wrong file.
    ASSERT_EQ(::rename(path.c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    {
        // The descriptor was opened for reading only, and POSIX does not let such a descriptor
        // truncate. Truncate must therefore get write access to the same file by a way other than
        // this descriptor or the path.
        FileIOHandler handler(fd, path, false);
        ASSERT_TRUE(handler.Init());
        unsigned char buf[64];
        ASSERT_EQ(handler.Read(buf, 0, 64), 15);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 15), "scanned content");
        EXPECT_TRUE(handler.Truncate());
    }
    EXPECT_EQ(BDTest::readFile(dir / "moved"), "");
    EXPECT_EQ(BDTest::readFile(victim), "precious");
    // The handler is already destroyed at the end of the block above, so this also covers its
    // destructor. A closed descriptor would give -1 here.
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the descriptor is still open";
    ::close(fd);
}

TEST(FileIOHandler, ServesOnlyRegularFilesAndNeverWaitsForOne)
{
    VeltraTesting::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a directory and a device are each tried by path and by descriptor; Init must refuse
    // them in both forms. If Init by path waited for a writer on the FIFO, the test would hang
    // instead of failing.
    for (const std::string& path : {fifo, dir.path(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        FileIOHandler byPath(path, true);
        EXPECT_FALSE(byPath.Init());
        // Without O_NONBLOCK the test's own open of the FIFO would block, as nobody has it open
        // for writing.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        FileIOHandler byDescriptor(fd, path, true);
        EXPECT_FALSE(byDescriptor.Init());
        ::close(fd);
    }
}

TEST(BDDataBase, UpdateListNamesTheSignatureFiles)
{
    VeltraTesting::TempDir dir;
    // The lists are UTF-16 with the low byte first. CR, LF and CRLF all end a name, blanks around
    // it are cut and empty lines are skipped. A character outside ASCII becomes one question mark,
    // even when it takes two units, as in x?y. The raw strings carry explicit lengths because they
    // contain zero bytes, at which a plain literal would end.
    struct Case {
        const char* label;
        std::string bytes;
        std::list<std::string> names;
    } cases[] = {
        {"mixed line ends, empty line, blanks", BDTest::utf16le("a.dat\r\n\r\n b.dat  \rc.dat\n"),
         {"a.dat", "b.dat", "c.dat"}},
        {"no names", BDTest::utf16le("\r\n  \n"), {}},
        {"non-ASCII character", std::string("\xFF\xFE") + std::string("a\0\xE9\0.\0d\0", 8), {"a?.d"}},
        {"surrogate pair is one character", std::string("\xFF\xFE") + std::string("x\0\x3D\xD8\x00\xDEy\0", 8),
         {"x?y"}},
        {"any first two bytes are dropped", std::string("ZZ") + std::string("q\0", 2), {"q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BDTest::writeFile(dir / "list", c.bytes);
        EXPECT_EQ(BDDataBase::transformUpdateList(Poco::Path(dir / "list")), c.names);
    }
    // A missing list is an error and not an empty result, so a caller can tell it from a list
    // without names.
    EXPECT_ANY_THROW(BDDataBase::transformUpdateList(Poco::Path(dir / "missing")));
}

TEST(BDDataBase, UpVersionIsTheQuotedPartOfTheFirstWord)
{
    // The word ends at the first blank, even inside quotes: version="2023 1" is cut to
    // version="2023, which leaves 2023 after the quote. A closing quote is not needed, but without
    // an opening one the version is empty.
    struct Case {
        const char* label;
        std::string content; // "-": no file
        std::string version;
    } cases[] = {
        {"assignment", "version=\"2023.1\" other words\n", "2023.1"},
        {"quoted only", "  \"2023.1\"\n", "2023.1"},
        {"no quote", "2023.1\n", ""},
        {"blank inside quotes", "version=\"2023 1\"", "2023"},
        {"unterminated quote", "v=\"7.1", "7.1"},
        {"empty file", "", ""},
        {"no file", "-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BDTest::SignatureFolder folder({}, "");
        if (c.content != "-")
            folder.write("upversion.htm", c.content);
        BDDataBase db;
        ASSERT_TRUE(db.isAvailable(ScanProfile::EngineA));
        EXPECT_EQ(db.UpVersion(), c.version);
        // An empty version is left out of the info altogether and not stored as an empty entry.
        EXPECT_EQ(db.baseInfo().count("UpVersion"), c.version.empty() ? 0u : 1u);
    }
}

TEST(BDDataBase, DefaultFolderAndDamageCheck)
{
    BDTest::LogCapture log({"vlavserver.BDDataBase", "vlavserver.ADataBase"});
    BDTest::SignatureFolder folder({}, "");
    BDDataBase db;
    EXPECT_EQ(db.baseName(), "basebd.ver");
    ASSERT_TRUE(db.isAvailable(ScanProfile::EngineB));
    EXPECT_EQ(db.path(), folder.path());
    EXPECT_TRUE(db.isValid());

    // The same database object is asked again after each change on disk, so isValid has to look at
    // the files anew and not keep its first answer.
    folder.write("signatures.dat", "damaged signature bytes of the test folder");
    EXPECT_FALSE(db.isValid());

    // Names one file that exists and one that does not; the missing one is reported with its full
    // path.
    folder.write("vlupflst.txt", BDTest::utf16le("signatures.dat\r\ngone.dat\r\n"));
    EXPECT_FALSE(db.isValid());
    EXPECT_TRUE(log.contains("Validation failed (signature file not found): " + folder.path() + "gone.dat"));

    Poco::File(folder / "vlupflst.txt").remove();
    EXPECT_FALSE(db.isValid());
    EXPECT_TRUE(log.contains("Engine update validation failed (file list not found): " + folder.path() +
                             "vlupflst.txt"));

    // Availability hangs on the base file alone here: the signature file is still in the folder.
    Poco::File(folder / "basebd.ver").remove();
    EXPECT_FALSE(db.isAvailable(ScanProfile::EngineA)) << "a folder without the base file";
}

TEST(BDDataBase, ConfiguredFolderWinsUnlessItIsMissing)
{
    BDTest::SignatureFolder folder({}, "");
    VeltraTesting::TempDir other;
    auto defaults = VELTRA::ADataBase::profileManager().defaultProfile();
    ASSERT_FALSE(defaults.isNull());
    // The fallback to the default folder depends only on whether the configured folder exists. One
    // that exists but lacks the base file is still chosen, and the database is then unavailable;
    // its path gets a closing slash.
    struct Case {
        const char* label;
        std::string configured;
        bool available;
        std::string path;
    } cases[] = {
        {"configured folder missing", other / "gone", true, folder.path()},
        {"configured folder without the base file", other.path(), false, other.path() + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(defaults->setValue("EngineA.DBPath", c.configured));
        BDDataBase db;
        EXPECT_EQ(db.isAvailable(ScanProfile::EngineA), c.available);
        EXPECT_EQ(db.path(), c.path);
    }
    // The default profile belongs to the manager and not to this test, so a path left in it would
    // also steer databases opened later through the same manager.
    defaults->deleteKey("EngineA.DBPath");
}

TEST(BDAVProfile, ReadsTheTwoSectionOptions)
{
    VeltraTesting::TempRoot root;
    Poco::SharedPtr<ScanProfile> profile(new ScanProfile);
    profile->setValue("EngineA.ScanEMail", "0");
    // Neither this value nor the heuristic one for EngineB is a number, and both then read as 1.
    profile->setValue("EngineB.ScanEMail", "mail");
    profile->setValue("EngineA.Heuristic", "0");
    profile->setValue("EngineB.Heuristic", "strong");
    profile->setValue("common.Heuristic", "0");
    VELTRA::BDAVProfile bd(profile);
    EXPECT_EQ(bd.scanEmail(ScanProfile::EngineA), 0);
    EXPECT_EQ(bd.scanEmail(ScanProfile::EngineB), 1);
    EXPECT_EQ(bd.heuristics(ScanProfile::EngineA), 0);
    EXPECT_EQ(bd.heuristics(ScanProfile::EngineB), 1) << "no number: the default, not common.Heuristic";
    profile->setValue("EngineA.ScanEMail", "1");
    EXPECT_EQ(bd.scanEmail(ScanProfile::EngineA), 1) << "the view reads the profile's current layers";
    // A null profile is refused on construction, so an existing view has a profile to read from.
    EXPECT_THROW(VELTRA::BDAVProfile(Poco::SharedPtr<ScanProfile>()), Poco::NullPointerException);
}

// The engine built directly, with its clock for the scan time-out in the test's hand.
TEST(BDEngineDirect, ScanTimeOutFailsTheRead)
{
    BDTest::CacheApplication app;
    BDTest::SignatureFolder folder;
    std::chrono::steady_clock::duration elapsed{};
    std::shared_ptr<ObjectContainer> object;
    // The clock captures object by reference, and object is still null here. It may be called only
    // once the loop below has set it, so initCore must not use it.
    VELTRA::BDEngine engine(VELTRA::BDEngine::Clocks{{}, [&] { return object->StartTime() + elapsed; }});
    ASSERT_TRUE(engine.initCore(ScanProfile::EngineA));
    Poco::SharedPtr<ScanProfile> profile(new ScanProfile);
    profile->setValue("common.ScanTimeoutSeconds", "3");
    VeltraTesting::TempDir dir;
    BDTest::writeFile(dir / "f", VeltraTesting::EicarString());

    // The limit is 3 seconds. At 2500 ms the test string is read and found; at 3500 ms the read
    // fails, so the scan ends in ERROR and not in a clean result.
    struct Case {
        std::chrono::steady_clock::duration elapsed;
        ObjectContainer::State state;
    } cases[] = {{2500ms, ObjectContainer::ScanResult::INFECTED}, {3500ms, ObjectContainer::ScanResult::ERROR}};
    for (const auto& c : cases) {
        // Each case needs a fresh object, as the state checked below is kept in it. The clock adds
        // a fixed span to the object's start time, so the test does not have to wait.
        object = std::make_shared<ObjectContainer>(dir / "f");
        elapsed = c.elapsed;
        VELTRA::CacheKey key;
        engine.scanFileLocalIO(object, profile, key);
        EXPECT_EQ(object->state(), c.state);
    }
    engine.uninitCore();
}

TEST(BDEngineDirectDeathTest, CoreOutOfMemoryEndsTheProcess)
{
    // In this style the child process runs the test binary anew instead of going on from a bare
    // fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, so the exit does not end the test run. The message is a
    // pattern matched against the child's standard error, which is why the log has to reach the
    // console.
    EXPECT_EXIT(
        {
            BDTest::CacheApplication app; // its console channel carries the log to the test
            BDTest::SignatureFolder folder("InitResult=0xC0000010\n");
            VELTRA::BDEngine engine;
            engine.initCore(ScanProfile::EngineA);
        },
        ::testing::ExitedWithCode(1), "Could not allocate engine memory, restarting vlavserver.");
}

} // namespace
