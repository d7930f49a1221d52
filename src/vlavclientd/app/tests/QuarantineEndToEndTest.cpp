// The quarantine of the real vlavclientd beside the real vlavserver under a temporary
// root: the report of a file action keeps what was found, and entries are scrambled with
// the installation's credential key and restored whole.
#include "DaemonWithScanServer.h"

#include "vlavcommon/UglyCryptor.h"
#include "vlavquarantine/RC4Obfuscator.h"

#include <filesystem>
#include <fstream>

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
    // Waits until the query shows rows and returns them.
    std::string awaitRows(const std::string& sql) const
    {
        std::string shown;
        Eventually([&] { return !(shown = rows(sql)).empty() && shown.rfind("error:", 0) != 0; }, EntryDeadline);
        return shown;
    }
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

} // namespace QuarantineEndToEndTests
