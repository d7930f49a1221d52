// The connection file's writes: never created by an update, always 0600, atomic, never half done.
#include "b2bconnect/ComputerNames.h"
#include "b2bconnect/HqsConfigFile.h"

#include "testing/PrivateTmpfs.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

using VELTRA::HqsConfigFile;

namespace {

// Gives the permission bits with setuid, setgid and sticky included. A failed stat gives -1, which
// no real mode equals, so a file that does not exist cannot pass a check for 0600.
int Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(HqsConfigFile, UpdateChangesOnlyAnExistingFileAndKeepsItPrivate)
{
    VeltraTesting::TempRoot root;
    const std::string path = HqsConfigFile::Path();
    EXPECT_EQ(path, root("/etc/veltra/hqs.cfg"));
    // Update reports false when there is no file to change, and the next check shows that it did
    // not leave one behind.
    EXPECT_FALSE(HqsConfigFile::Update(path, [](auto& config) { config.setString("A", "1"); }));
    EXPECT_FALSE(Poco::File(path).exists());

    root.writeFile("/etc/veltra/hqs.cfg", "Keep = this\n# a comment\n");
    ::chmod(path.c_str(), 0644);
    // The file was widened to 0644 just before, so the 0600 checked below must come from Update
    // itself and not from the way the fixture wrote the file.
    EXPECT_TRUE(HqsConfigFile::Update(path, [](auto& config) { config.setString("Token", "Bearer t"); }));
    const auto config = HqsConfigFile::Read(path);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->getString("Keep"), "this");
    EXPECT_EQ(config->getString("Token"), "Bearer t");
    EXPECT_EQ(Mode(path), 0600);
    // No temporary file is left beside it.
    std::vector<std::string> names;
    Poco::File(root("/etc/veltra")).list(names);
    for (const auto& name : names)
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(HqsConfigFile, CreatedEmptyAndPrivateOrNotAtAll)
{
    VeltraTesting::TempRoot root;
    const std::string path = HqsConfigFile::Path();
    // The root starts without the file here, so the empty content and the 0600 mode are both the
    // work of CreateIfMissing.
    HqsConfigFile::CreateIfMissing(path);
    EXPECT_EQ(Mode(path), 0600);
    EXPECT_EQ(root.readFile("/etc/veltra/hqs.cfg"), "");
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = x\n");
    HqsConfigFile::CreateIfMissing(path); // an existing file is left alone
    EXPECT_EQ(root.readFile("/etc/veltra/hqs.cfg"), "MainHQS = x\n");
    // Creating reports a missing folder by throwing, while WriteSecretFile further down answers
    // the same situation with false.
    EXPECT_THROW(HqsConfigFile::CreateIfMissing(root("/no/folder/hqs.cfg")), Poco::Exception);
}

TEST(HqsConfigFile, SecretFilesAreWrittenPrivately)
{
    VeltraTesting::TempRoot root;
    const std::string path = root("/var/log/veltra/hqsconf.data");
    root.writeFile("/var/log/veltra/hqsconf.data", "older answer");
    ::chmod(path.c_str(), 0644);
    // The length is given because the content starts with a zero byte: a string built from the
    // bare literal would end there and be empty. Two control bytes and the six letters of "answer"
    // make 8.
    ASSERT_TRUE(HqsConfigFile::WriteSecretFile(path, std::string("\0\1answer", 8)));
    EXPECT_EQ(root.readFile("/var/log/veltra/hqsconf.data"), std::string("\0\1answer", 8));
    EXPECT_EQ(Mode(path), 0600);
    EXPECT_FALSE(HqsConfigFile::WriteSecretFile(root("/no/folder/x"), "x"));
}

TEST(HqsConfigFile, AFullDiskLeavesEveryFileAsItWas)
{
    if (const std::string reason = VeltraTesting::FanotifyPermissionEventsUnavailable(); !reason.empty())
        GTEST_SKIP() << "no private tmpfs here: " << reason;
    VeltraTesting::RunInPrivateTmpfs([](const std::string& folder) {
        const auto read = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        const std::string connection = folder + "/hqs.cfg";
        const std::string answer = folder + "/hqsconf.data";
        const std::string before = "MainHQS = server\nToken = Bearer old\n";
        std::ofstream(connection, std::ios::binary) << before;
        std::ofstream(answer, std::ios::binary) << "older answer";
        {
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string block(1 << 16, 'f');
            // Writes blocks of 64 KiB until the stream fails, which is the sign that the disk is
            // full. The stream closes at the end of this scope, but the filler file stays and
            // keeps the space taken.
            while (filler.write(block.data(), block.size()))
                ;
        }
        // 128 KiB is twice the block that no longer fitted, so the small remainder the filler may
        // have left cannot hold it.
        const std::string large(1 << 17, 't');
        EXPECT_FALSE(HqsConfigFile::Update(connection, [&](auto& config) { config.setString("Token", large); }));
        EXPECT_FALSE(HqsConfigFile::WriteSecretFile(answer, large));
        // Both files must still have their old bytes. Writing straight into them would have
        // truncated or half replaced them before the disk ran out.
        EXPECT_EQ(read(connection), before);
        EXPECT_EQ(read(answer), "older answer");
        // A failed write must also remove its own temporary file, or the leftovers would go on
        // taking space on the full disk.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    });
}

TEST(ComputerNames, EachNameOnceInTheOrderOfItsFirstOccurrence)
{
    using Names = std::vector<std::string>;
    const std::pair<Names, Names> cases[] = {
        {{"A", "B", "A", "B", "C"}, {"A", "B", "C"}},
        {{"A", "A"}, {"A"}},
        {{"b", "B", "b"}, {"b", "B"}},
        {{"", "x", ""}, {"", "x"}},
        {{}, {}},
    };
    // The pair is copied, not bound by reference, because the table is const and the names are
    // changed in place.
    for (auto [names, expected] : cases) {
        // As with std::unique, the kept names move to the front and the returned iterator marks
        // their end, so the caller has to erase the tail. Unlike std::unique, repeats that are not
        // neighbours go too: A B A B C becomes A B C. Names differing in case stay separate.
        names.erase(VELTRA::uniquify(names.begin(), names.end()), names.end());
        EXPECT_EQ(names, expected);
    }
    const auto names = VELTRA::getComputerNames();
    ASSERT_FALSE(names.empty());
    // Zeroed, and passed one byte short, so the name stays terminated even if gethostname cuts it
    // off.
    char node[256] = {};
    ::gethostname(node, sizeof node - 1);
    EXPECT_EQ(names.front(), node);
}

} // namespace
