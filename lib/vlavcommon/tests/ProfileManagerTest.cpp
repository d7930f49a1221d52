#include "vlavcommon/ProfileManager.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using VELTRA::ProfileManager;
using VELTRA::ScanProfile;
using Names = std::vector<std::string>;

class ProfileManagerTest : public ::testing::Test {
protected:
    bool exists(const std::string& rootRelative) const { return Poco::File(root(rootRelative)).exists(); }
    VeltraTesting::TempRoot root;
    VeltraTesting::LogCapture log{"vlavcommon.ProfileManager"};
};

TEST_F(ProfileManagerTest, StartsWithDefaultOverTheSharedFile)
{
    ASSERT_FALSE(exists("/etc/veltra/vlav.ini"));
    ProfileManager manager;
    EXPECT_TRUE(exists("/etc/veltra/vlav.ini"));
    EXPECT_EQ(manager.sharedFile(), Veltra::SystemPath("/etc/veltra/vlav.ini"));
    EXPECT_EQ(manager.profiles(), Names{"default"});
    EXPECT_EQ(manager.count(), 1u);
    auto profile = manager.defaultProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(manager.name(profile), "default");
    EXPECT_EQ(manager.profile("default").get(), profile.get());
    EXPECT_TRUE(profile->ownFilePath().empty());
    EXPECT_EQ(ProfileManager::maxProfileLength(), 40u);
}

TEST_F(ProfileManagerTest, DefaultProfileReadsTheSharedFile)
{
    root.writeFile("/etc/veltra/vlav.ini", "Server.Socket = /run/s\n");
    ProfileManager manager;
    EXPECT_EQ(manager.defaultProfile()->socketPath(), "/run/s");
}

struct FolderCase {
    const char* title;
    Names files;       // regular files created in "/etc/veltra/"
    Names folders;     // sub-folders created there
    Names registered;  // expected registry, byte order
    Names createdFiles; // files the walk itself creates
};

TEST_F(ProfileManagerTest, RegistersOneProfilePerProfileFile)
{
    const FolderCase cases[] = {
        {"profile and other files", {"a.profile", "b.txt", "SOA.profile"}, {"c.profile"}, {"SOA", "a", "default"}, {}},
        {"name is cut at the last dot", {"a.profile.bak"}, {}, {"a.profile", "default"}, {"a.profile.profile"}},
        {"bare suffix", {".profile", "x.profiles"}, {}, {"", "default", "x"}, {}},
        {"suffix must be complete", {"a.profil", "profile"}, {}, {"default"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        VeltraTesting::TempRoot caseRoot;
        for (const auto& f : c.files)
            caseRoot.writeFile("/etc/veltra/" + f, "");
        for (const auto& f : c.folders)
            Poco::File(caseRoot("/etc/veltra/" + f)).createDirectories();
        ProfileManager manager;
        EXPECT_EQ(manager.profiles(), c.registered);
        for (const auto& f : c.createdFiles)
            EXPECT_TRUE(Poco::File(caseRoot("/etc/veltra/" + f)).exists()) << f;
    }
}

TEST_F(ProfileManagerTest, FollowsSymbolicLinksToFiles)
{
    root.writeFile("/var/lib/elsewhere", "common.MD5Sum = 1\n");
    ASSERT_EQ(::symlink(root("/var/lib/elsewhere").c_str(), root("/etc/veltra/linked.profile").c_str()), 0);
    ASSERT_EQ(::symlink(root("/var/lib").c_str(), root("/etc/veltra/dir.profile").c_str()), 0);
    ProfileManager manager;
    EXPECT_EQ(manager.profiles(), (Names{"default", "linked"}));
    EXPECT_TRUE(manager.profile("linked")->createMD5Sum());
}

TEST_F(ProfileManagerTest, ADanglingLinkDoesNotHideTheOtherProfiles)
{
    // Directory order is not defined, so several profiles make it likely that some
    // are listed after the broken entry.
    ASSERT_EQ(::symlink(root("/nowhere").c_str(), root("/etc/veltra/broken.profile").c_str()), 0);
    Names expected{"default"};
    for (const char* name : {"p1", "p2", "p3", "p4", "p5", "p6"}) {
        root.writeFile(std::string("/etc/veltra/") + name + ".profile", "");
        expected.push_back(name);
    }
    ProfileManager manager;
    EXPECT_EQ(manager.profiles(), expected);
}

struct CreateCase {
    std::string name;
    bool created;
    const char* errorLog; // nullptr: none expected
};

TEST_F(ProfileManagerTest, CreateChecksTheName)
{
    ProfileManager manager;
    ASSERT_TRUE(manager.create("taken"));
    const CreateCase cases[] = {
        {std::string(40, 'n'), true, nullptr},
        {std::string(41, 'n'), false, "faile to create Profile, name length exceeded"},
        {"", false, "Profile name is empty!"},
        {"../escape", false, nullptr},
        // File names end at a NUL byte: this name would make the shared file its own file.
        {std::string("vlav.ini\0", 9), false, nullptr},
        {"taken", false, nullptr},
        {"default", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(manager.create(c.name), c.created);
        const Names expectedLog = c.errorLog ? Names{"ProfileManager::create profile " + c.name, c.errorLog}
                                             : Names{"ProfileManager::create profile " + c.name};
        EXPECT_EQ(log.texts(), expectedLog);
        if (!c.name.empty() && c.name.find_first_of(std::string("/\0", 2)) == std::string::npos) {
            EXPECT_EQ(exists("/etc/veltra/" + c.name + ".profile"), c.created || c.name == "taken");
        }
    }
    EXPECT_FALSE(exists("/etc/escape.profile"));
    EXPECT_EQ(manager.count(), 3u);
    EXPECT_FALSE(manager.remove(std::string("vlav.ini\0", 9)));
    EXPECT_TRUE(exists("/etc/veltra/vlav.ini"));
}

TEST_F(ProfileManagerTest, NamedProfilesLiveInTheirFiles)
{
    root.writeFile("/etc/veltra/vlav.ini", "common.MD5Sum = 0\nServer.MaxThreads = 5\n");
    {
        ProfileManager writer;
        ASSERT_TRUE(writer.create("job"));
        auto job = writer.profile("job");
        ASSERT_TRUE(job);
        EXPECT_EQ(job->Name(), "job");
        EXPECT_EQ(root.readFile("/etc/veltra/job.profile"), "");
        ASSERT_TRUE(job->setValue("common.MD5Sum", "1"));
        EXPECT_NE(root.readFile("/etc/veltra/job.profile").find("common.MD5Sum"), std::string::npos);
    }

    // Another process sees the file, with the shared keys below it.
    ProfileManager reader;
    auto job = reader.profile("job");
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->createMD5Sum());
    EXPECT_EQ(job->maxThreads(), 5u);

    // Changed on disk: seen once the folder is read again.
    root.writeFile("/etc/veltra/job.profile", "common.MD5Sum = 0\n");
    EXPECT_TRUE(job->createMD5Sum()); // the loaded profile keeps what it read
    reader.reset();
    EXPECT_FALSE(reader.profile("job")->createMD5Sum());

    // Removed: the file goes, the holder's object stays usable.
    auto held = reader.profile("job");
    EXPECT_TRUE(reader.remove("job"));
    EXPECT_FALSE(exists("/etc/veltra/job.profile"));
    EXPECT_EQ(reader.profiles(), Names{"default"});
    EXPECT_EQ(reader.name(held), "");
    EXPECT_EQ(held->maxThreads(), 5u);
    EXPECT_TRUE(exists("/etc/veltra/vlav.ini"));
}

TEST_F(ProfileManagerTest, RemoveRefusesDefaultAndUnknownNames)
{
    ProfileManager manager;
    log.clear();
    EXPECT_FALSE(manager.remove("default"));
    EXPECT_TRUE(log.texts().empty());
    EXPECT_FALSE(manager.remove("nosuch"));
    EXPECT_EQ(log.texts(), Names{"Profile does not exist: nosuch"});
    EXPECT_FALSE(manager.profile("other"));
    EXPECT_TRUE(log.contains("Profile does not exist: other"));
    EXPECT_TRUE(manager.defaultProfile());
}

TEST_F(ProfileManagerTest, ResetRebuildsOverTheSharedFile)
{
    ProfileManager manager;
    auto oldDefault = manager.defaultProfile();
    ASSERT_TRUE(oldDefault->setValue("Server.MaxThreads", "9"));

    // A path that does not exist keeps the shared file; the folder is read again.
    root.writeFile("/etc/veltra/late.profile", "");
    manager.reset(root("/etc/veltra/missing.ini"));
    EXPECT_EQ(manager.sharedFile(), Veltra::SystemPath("/etc/veltra/vlav.ini"));
    EXPECT_EQ(manager.profiles(), (Names{"default", "late"}));
    auto newDefault = manager.defaultProfile();
    EXPECT_NE(newDefault.get(), oldDefault.get());
    EXPECT_EQ(newDefault->maxThreads(), 30u); // in-memory changes are gone
    EXPECT_EQ(newDefault->Name(), "default");
    EXPECT_EQ(manager.name(oldDefault), "");
    EXPECT_EQ(oldDefault->maxThreads(), 9u); // the holder keeps a working object
    EXPECT_TRUE(log.contains("New default profile created: " + manager.sharedFile()));

    // Another existing file becomes the shared file of the default and of new profiles.
    root.writeFile("/etc/other/engine.ini", "Server.MaxThreads = 12\n");
    manager.reset(root("/etc/other/engine.ini"));
    EXPECT_EQ(manager.sharedFile(), root("/etc/other/engine.ini"));
    EXPECT_EQ(manager.defaultProfile()->maxThreads(), 12u);
    ASSERT_TRUE(manager.create("fresh"));
    EXPECT_TRUE(exists("/etc/other/fresh.profile"));
    EXPECT_EQ(manager.profile("fresh")->maxThreads(), 12u);
    // Profiles of the folder stay over the standard shared file.
    EXPECT_EQ(manager.profile("late")->maxThreads(), 30u);

    // With the shared file gone, the registry stays as it is.
    auto kept = manager.defaultProfile();
    Poco::File(root("/etc/other/engine.ini")).remove();
    manager.reset();
    EXPECT_EQ(manager.defaultProfile().get(), kept.get());
    EXPECT_EQ(manager.profiles(), (Names{"default", "fresh", "late"}));
}

// Names and limits of profiles made for users: root's names are refused only for what
// would break the file path; a user's are plain words, and a user holds a bounded number.
TEST_F(ProfileManagerTest, CreateForAUserChecksTheNameTheCountAndRecordsTheCreator)
{
    ProfileManager manager;
    struct Case {
        std::string name;
        unsigned creator;
        bool created;
    } cases[] = {
        {"job-1F2E3D4C_5.b", 1000, true},
        {"root{job}:1", 0, true},
        {"user{job}", 1000, false},
        {"a..b", 0, false},
        {"a..b", 1000, false},
        {"line\nbreak", 0, false},
        {std::string("tab\there"), 0, false},
        {"dir/name", 0, false},
        {"..", 1000, false},
        {".hidden", 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager.create(c.name, c.creator), c.created);
        if (c.created) {
            EXPECT_EQ(manager.profile(c.name)->CreatorUid(), c.creator);
        }
    }
    EXPECT_EQ(root.readFile("/etc/veltra/job-1F2E3D4C_5.b.profile").find(VELTRA::AProfile::CreatorKey), 0u);
    EXPECT_EQ(manager.createdBy(1000), 2u);
    EXPECT_TRUE(manager.create("third", 1000, 3));
    EXPECT_FALSE(manager.create("fourth", 1000, 3)) << "the user holds three";
    EXPECT_TRUE(manager.create("fourth", 1001, 3)) << "another user does not count";
    EXPECT_TRUE(manager.create("fifth", 0, 3)) << "root is not counted";
    auto taken = manager.take("third");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Name(), "third");
    EXPECT_TRUE(manager.create("fourth-again", 1000, 3)) << "one place free again";
    // The shared file cannot give every profile to a user: only the own file counts.
    root.writeFile("/etc/veltra/vlav.ini", VELTRA::AProfile::CreatorKey + " = 1000\n");
    manager.reset();
    EXPECT_EQ(manager.defaultProfile()->CreatorUid(), 0u);
    EXPECT_EQ(manager.profile("root{job}:1")->CreatorUid(), 0u);
    EXPECT_EQ(manager.createdBy(1000), 3u);
}

// A folder, a FIFO or a device given as the shared profile file is not read: the
// registry keeps its file instead of reading for ever with its lock held.
TEST_F(ProfileManagerTest, ResetReadsOnlyRegularFiles)
{
    ProfileManager manager;
    const std::string fifo = root("/etc/veltra/fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(root("/etc/veltra/pipe.profile").c_str(), 0600), 0);
    for (const std::string& path : {root("/etc"), fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        manager.reset(path);
        EXPECT_EQ(manager.sharedFile(), Veltra::SystemPath("/etc/veltra/vlav.ini"));
        EXPECT_EQ(manager.profiles(), Names{"default"}) << "a FIFO named as a profile is no profile";
    }
}

// Concurrent changes of one profile each reach its file: none is lost to another's save,
// and a reader of the file always finds it whole, never half rewritten.
TEST_F(ProfileManagerTest, ConcurrentChangesOfOneProfileAllReachItsFile)
{
    ProfileManager manager;
    ASSERT_TRUE(manager.create("shared"));
    auto profile = manager.profile("shared");
    ASSERT_TRUE(profile->setValue("common.Anchor", "kept"));
    constexpr int Threads = 6, Keys = 25;
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (writing) {
            std::ifstream in(root("/etc/veltra/shared.profile"));
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find("common.Anchor") == std::string::npos)
                ++torn;
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < Keys; ++k) {
                const std::string key = "common.K" + std::to_string(t) + "_" + std::to_string(k);
                profile->setValue(key, "v" + std::to_string(k));
                if (k % 5 == 4)
                    profile->deleteKey("common.K" + std::to_string(t) + "_" + std::to_string(k - 1));
            }
        });
    for (auto& thread : threads)
        thread.join();
    writing = false;
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "reads of the file that found it incomplete";
    ProfileManager rereader;
    auto reread = rereader.profile("shared");
    ASSERT_TRUE(reread);
    for (int t = 0; t < Threads; ++t) {
        for (int k = 0; k < Keys; ++k) {
            const std::string key = "common.K" + std::to_string(t) + "_" + std::to_string(k);
            EXPECT_EQ(reread->value(key), k % 5 == 3 ? VELTRA::AProfile::KeyNotFound : "v" + std::to_string(k)) << key;
        }
    }
}

TEST_F(ProfileManagerTest, MissingFolderEndsTheWalkWithALog)
{
    ProfileManager manager;
    log.clear();
    manager.parseProfiles(root("/etc/nowhere/"));
    EXPECT_EQ(log.texts(), Names{"ProfileManager::parseProfiles exception by Poco"});
    EXPECT_EQ(manager.profiles(), Names{"default"});
}

TEST(ProfileManagerInstance, IsOneObjectPerProcess)
{
    ProfileManager& first = ProfileManager::instance();
    EXPECT_EQ(&first, &ProfileManager::instance());
    EXPECT_TRUE(first.defaultProfile());
}

TEST(ProfileManagerInstance, OutlivesAShutdownOfTheLoggingRegistry)
{
    ProfileManager& manager = ProfileManager::instance();
    // A program's exit, or a test, shuts the logging registry down while the
    // process-wide manager lives on; its next log line must not use a freed logger.
    Poco::Logger::shutdown();
    EXPECT_FALSE(manager.profile("no such profile"));
    EXPECT_TRUE(manager.defaultProfile());
}

} // namespace
