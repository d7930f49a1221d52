// The quarantine of the real vlavclientd beside the real vlavserver under a temporary
// root: the report of a file action keeps what was found, entries are scrambled with the
// installation's credential key and restored whole, and what a daemon killed while it
// quarantined leaves in the folder is gone after its next start.
#include "DaemonWithScanServer.h"

#include "vlavcommon/UglyCryptor.h"
#include "vlavquarantine/RC4Obfuscator.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace QuarantineEndToEndTests {

using namespace Words;
namespace fs = std::filesystem;

constexpr auto EntryDeadline = std::chrono::seconds(60);

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class QuarantineEndToEnd : public DaemonWithScanServer {
protected:
    // A file action job as the GUI's history page sends it, as root.
    void Act(const std::string& id, const std::string& type, const std::string& file,
             const std::string& quarantinePath = std::string()) const
    {
        Keys job{{"JobID", id}, {"JobType", type}, {"JobFolders", file}, {"ProfileID", id}};
        if (quarantinePath.empty())
            job["VirusName"] = "EICAR-Test-File";
        else
            job["QuarantinePath"] = quarantinePath;
        EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "JOBTASK\n" + Job(job, {{"Engines", "0"}})));
    }
    std::string quarantine() const { return root("/private/var/veltra/qpath"); }
};

// The row of an action's outcome stands in the history beside the detection's: it names
// what was found, as the management server's report of the action does.
TEST_F(QuarantineEndToEnd, AFileActionsReportKeepsTheVirusName)
{
    const struct {
        const char* name;
        const char* type;
        const char* state;
    } cases[] = {
        {"move to quarantine", "5", "6"},
        {"delete", "6", "5"},
        {"disinfect", "4", "3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "action-" + std::to_string(++n);
        const std::string file = write("found/" + id + ".com", VeltraTesting::EicarString());
        Act(id, c.type, file);
        EXPECT_EQ(awaitRows("SELECT State, VirusName FROM ScanReport WHERE ProfileID = '" + id + "'"),
                  std::string(c.state) + ", EICAR-Test-File\n");
    }
}

// The installation's credential key, set in its root-only file.
class ConfiguredKeyQuarantine : public QuarantineEndToEnd {
protected:
    static constexpr const char* Key = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

    void prepare() override
    {
        root.writeFile("/etc/veltra/credential.key", std::string(Key) + "\n");
        ASSERT_EQ(::chmod(root("/etc/veltra/credential.key").c_str(), 0600), 0);
    }
    void TearDown() override
    {
        VELTRA::CredentialKey::Reset();
        QuarantineEndToEnd::TearDown();
    }
    // The content file's bytes descrambled with `key` (a copy; the entry stays).
    std::string Descrambled(const std::string& content, const VELTRA::CredentialKey::Bytes& key) const
    {
        const std::string copy = root("/descrambled");
        fs::copy_file(content, copy, fs::copy_options::overwrite_existing);
        VELTRA::CredentialKey::Set(key);
        EXPECT_TRUE(VELTRA::RC4Obfuscator().FileByteCipher(copy, VELTRA::RC4Obfuscator::Version32));
        VELTRA::CredentialKey::Reset();
        const std::string bytes = ReadBytes(copy);
        fs::remove(copy);
        return bytes;
    }
};

TEST_F(ConfiguredKeyQuarantine, AnEntryIsScrambledWithTheConfiguredKeyAndRestoredWhole)
{
    // More than one block of the scrambler, so the whole file goes through the key stream.
    std::string original;
    for (int i = 0; original.size() < 100000; ++i)
        original += "line " + std::to_string(i) + " of a document the engines took for a threat\n";
    const std::string file = write("docs/report.txt", original);
    Act("q-key", "5", file);
    const std::string entry = awaitRows("SELECT QuarFile FROM ScanReport WHERE ProfileID = 'q-key' AND State = 6");
    ASSERT_FALSE(entry.empty()) << rows("SELECT ProfileID, State FROM ScanReport");
    const std::string content = entry.substr(0, entry.size() - 1);
    ASSERT_FALSE(fs::exists(file));

    const std::string stored = ReadBytes(content);
    ASSERT_EQ(stored.size(), original.size());
    EXPECT_EQ(stored.find("of a document"), std::string::npos) << "scrambled";
    ASSERT_TRUE(VELTRA::CredentialKey::SetFromHex(Key));
    const VELTRA::CredentialKey::Bytes configured = VELTRA::CredentialKey::Get();
    VELTRA::CredentialKey::Reset();
    // (Compared as a whole: a difference would show 100 kB.)
    EXPECT_TRUE(Descrambled(content, configured) == original) << "scrambled with the configured key";
    EXPECT_FALSE(Descrambled(content, VELTRA::CredentialKey::Default()) == original) << "the built-in key was used";

    Act("r-key", "3", file, content);
    EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE ProfileID = 'r-key'"), "9\n");
    EXPECT_TRUE(ReadBytes(file) == original) << "restored whole";
    EXPECT_FALSE(fs::exists(content));
}

// Waits up to the deadline for the creation of a name in the watched folder that matches
// `pattern`; the name, or empty.
std::string AwaitCreated(int watch, const std::regex& pattern)
{
    const auto end = std::chrono::steady_clock::now() + EntryDeadline;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return {};
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left)) != 1)
            continue;
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len ? event->name : "";
            if (std::regex_match(name, pattern))
                return name;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// A kill -9 while a file is being quarantined leaves the half written entry file under its
// hidden name; the next start removes such files, and only those.
TEST_F(QuarantineEndToEnd, TheNextStartRemovesWhatAKilledQuarantineLeft)
{
    const std::string folder = quarantine();
    fs::create_directories(folder);
    const std::string digest(32, 'a');
    const std::string target = write("outside/kept", "not the quarantine's");
    // Names of other files there, and files of the leftovers' names that are no regular files.
    const std::vector<std::string> kept = {".notes",
                                           "." + digest + ".ABCDEFG",
                                           ".AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.ABCDEFGH",
                                           "." + digest + ".tmp",
                                           digest + ".ABCDEFGH",
                                           ".x" + digest + ".ABCDEFGH",
                                           digest,
                                           digest + ".ifo",
                                           "." + digest + ".Link0001",
                                           "." + digest + ".Folder01"};
    for (const auto& name : kept)
        if (name.find("Link") == std::string::npos && name.find("Folder") == std::string::npos)
            std::ofstream(folder + "/" + name) << "kept";
    fs::create_symlink(target, folder + "/." + digest + ".Link0001");
    fs::create_directory(folder + "/." + digest + ".Folder01");
    // Left by earlier runs: an information file's and a disinfection copy's.
    const std::vector<std::string> planted = {"." + digest + ".ifo.a1B2c3D4", ".cure.0Z9y8X7w"};
    for (const auto& name : planted)
        std::ofstream(folder + "/" + name) << "half";

    // The daemon is stopped right after it created an entry's hidden file and killed while
    // that file is still there; a large file keeps it there long enough.
    const std::regex hidden(R"(\.[0-9a-f]{32}\.[A-Za-z0-9]{8})");
    std::string left;
    std::string original;
    std::string killedId;
    for (int attempt = 0; attempt < 5 && left.empty(); ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string name = "big/" + std::to_string(attempt) + ".bin";
        const std::string file = write(name, std::string(32 << 20, static_cast<char>('a' + attempt)));
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
        Act("kill-" + std::to_string(attempt), "5", file);
        const std::string created = AwaitCreated(watch, hidden);
        ::close(watch);
        ASSERT_FALSE(created.empty()) << DaemonTest::ReadLog(root);
        ASSERT_EQ(::kill(daemon.Pid(), SIGSTOP), 0);
        struct stat status;
        if (::lstat((folder + "/" + created).c_str(), &status) == 0) {
            daemon.Kill();
            left = created;
            original = file;
            killedId = "kill-" + std::to_string(attempt);
        } else {
            ASSERT_EQ(::kill(daemon.Pid(), SIGCONT), 0);
        }
    }
    ASSERT_FALSE(left.empty()) << "no kill came while an entry was written";
    EXPECT_TRUE(fs::exists(folder + "/" + left));
    // The file being quarantined is still in its place.
    EXPECT_TRUE(fs::exists(original));

    ASSERT_TRUE(daemon.Start());
    EXPECT_FALSE(fs::exists(folder + "/" + left));
    // The action the kill cut short was kept with its list: it runs again now, to its end.
    EXPECT_EQ(awaitRows("SELECT State FROM ScanReport WHERE ProfileID = '" + killedId + "'"), "6\n");
    EXPECT_FALSE(fs::exists(original));
    for (const auto& name : planted)
        EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder + "/" + name))) << name;
    EXPECT_EQ(ReadBytes(target), "not the quarantine's");
    // Nothing else of those names is left.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(std::regex_match(entry.path().filename().string(), hidden) && !fs::is_symlink(entry.path()) &&
                     !fs::is_directory(entry.path()))
            << entry.path();
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace QuarantineEndToEndTests
