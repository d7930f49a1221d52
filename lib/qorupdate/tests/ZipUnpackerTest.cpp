// Unpacking archives from servers: folders kept, names that escape refused before anything
// is written, damaged data and oversized contents refused.
#include "qorupdate/ZipUnpacker.h"

#include "testing/TempRoot.h"
#include "testing/ZipBuilder.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using VELTRA::ZipUnpacker;
using VeltraTesting::ZipBuilder;

class ZipUnpackerTest : public ::testing::Test {
protected:
    VeltraTesting::TempDir dir;
    std::string target = dir / "target";

    std::string archive(const std::string& bytes)
    {
        const std::string path = dir / "a.zip";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ZipUnpackerTest, UnpacksMembersWithTheirFolders)
{
    std::vector<std::string> heard;
    const auto members = ZipUnpacker::unpack(
        archive(ZipBuilder().addDirectory("sub/").add("sub/deep/b.txt", "bee").add("a.txt", "ay").bytes()), target, 0,
        [&](const std::string& m) { heard.push_back(m); });
    EXPECT_EQ(members.size(), 3u);
    EXPECT_EQ(heard, members);
    EXPECT_EQ(read(target + "/a.txt"), "ay");
    EXPECT_EQ(read(target + "/sub/deep/b.txt"), "bee");

    // Packages as packaging tools write them: deflated.
    ZipUnpacker::unpack(archive(ZipBuilder::Deflate({{"c.txt", std::string(10000, 'c')}})), target);
    EXPECT_EQ(read(target + "/c.txt"), std::string(10000, 'c'));
}

TEST_F(ZipUnpackerTest, RefusesArchivesWithEscapingNamesBeforeWritingAnything)
{
    for (const std::string bad : {"../evil.txt", "sub/../../evil.txt", "/tmp/evil.txt", ".."}) {
        SCOPED_TRACE(bad);
        std::filesystem::remove_all(target);
        EXPECT_THROW(ZipUnpacker::unpack(archive(ZipBuilder().add("a.txt", "ok").add(bad, "evil").bytes()), target),
                     Poco::Exception);
        EXPECT_FALSE(std::filesystem::exists(target + "/a.txt"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "evil.txt"));
    EXPECT_TRUE(ZipUnpacker::IsSafeMemberName("a/..b/c"));
    EXPECT_FALSE(ZipUnpacker::IsSafeMemberName(""));
}

TEST_F(ZipUnpackerTest, DamagedOrOversizedArchivesFail)
{
    EXPECT_THROW(ZipUnpacker::unpack(archive(ZipBuilder().add("a.txt", "content").bytes(true)), target),
                 Poco::Exception);
    EXPECT_FALSE(std::filesystem::exists(target + "/a.txt")); // no half-checked member
    EXPECT_THROW(ZipUnpacker::unpack(archive("not a zip at all"), target), Poco::Exception);
    const std::string whole = ZipBuilder().add("a.txt", "content").bytes();
    EXPECT_THROW(ZipUnpacker::unpack(archive(whole.substr(0, 40)), target), Poco::Exception);
    EXPECT_THROW(ZipUnpacker::unpack(dir / "absent.zip", target), Poco::Exception);
    EXPECT_THROW(ZipUnpacker::unpack(archive(ZipBuilder::Deflate({{"big", std::string(100000, 'x')}})), target, 1000),
                 Poco::Exception);
}

// ZIP64 end records, as writers make them for large archives, are read. One that declares
// more than the file holds (a damaged archive, as fuzzing found: the zip library would take
// the size for an allocation and throw std::bad_alloc) fails like any damaged archive, with
// nothing unpacked.
TEST_F(ZipUnpackerTest, Zip64EndRecordsAreReadAndADamagedOneFailsLikeAnyDamagedArchive)
{
    const ZipBuilder members = ZipBuilder().add("a.txt", "content").add("sub/b.txt", "bee");
    EXPECT_EQ(ZipUnpacker::unpack(archive(members.zip64Bytes()), target).size(), 2u);
    EXPECT_EQ(read(target + "/sub/b.txt"), "bee");
    std::filesystem::remove_all(target);
    for (const std::uint64_t declared : {~std::uint64_t{0} - 11, std::uint64_t{1} << 62, std::uint64_t{1} << 40,
                                         std::uint64_t{1} << 31, std::uint64_t{45}}) {
        SCOPED_TRACE(declared);
        EXPECT_THROW(ZipUnpacker::unpack(archive(members.zip64Bytes(declared)), target), Poco::Exception);
        EXPECT_FALSE(std::filesystem::exists(target + "/a.txt"));
    }
}

// A ZIP64 end record that no locator names is met all the same as the archive is read from
// its start: one that declares more than the file holds is refused there too.
TEST_F(ZipUnpackerTest, AZip64EndRecordNoLocatorNamesIsCheckedAsWell)
{
    std::string bytes = ZipBuilder().add("a.txt", "content").bytes();
    std::string record("PK\x06\x06\xf4\xff\xff\xff\xff\xff\xff\xff", 12);
    record += std::string(44, '\0');
    bytes.insert(bytes.size() - 22, record); // before the end record
    EXPECT_THROW(ZipUnpacker::unpack(archive(bytes), target), Poco::Exception);
    EXPECT_FALSE(std::filesystem::exists(target + "/a.txt"));
}

// Whatever fails while an archive is unpacked, the unpacking fails with its own kind of
// exception, which its callers handle.
TEST_F(ZipUnpackerTest, AFailureOfAnyKindFailsAsTheUnpackersOwn)
{
    const std::string path = archive(ZipBuilder().add("a.txt", "content").bytes());
    EXPECT_THROW(ZipUnpacker::unpack(path, target, 0, [](const std::string&) { throw std::bad_alloc(); }),
                 Poco::Exception);
}

TEST(TemporaryFolderTest, PrivateAndRemovedWithItsContent)
{
    std::string path;
    {
        VELTRA::TemporaryFolder folder;
        path = folder.path();
        std::ofstream(path + "/x") << "x";
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        VELTRA::TemporaryFolder other;
        EXPECT_NE(other.path(), path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
