/*
 * Tests the signature database against real folders: the key check over signature files and
 * version, the search for a usable folder, the base file's entries and the lookup of a section's
 * folder. TestDataBase feeds the checker one file at a time and then triggers the comparison,
 * while VlSignatureKey computes the expected key independently from the same files and version.
 * The table-driven tests build a temporary folder for each case, run one call and compare both the
 * result and the captured log. Keys must be computed from intact files, before a case damages
 * anything.
 */
#include "testing/LogCapture.h"

#include "vlengine/ADataBase.h"

#include "testing/TempRoot.h"
#include "testing/VlSignatureKey.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using VeltraTesting::LogCapture;

namespace fs = std::filesystem;
using VELTRA::ADataBase;
using VELTRA::ScanProfile;

namespace {

// A database that checks the listed files, in order, as its signature files.
class TestDataBase : public ADataBase {
public:
    bool isAvailable(ScanProfile::EngineSection section) override { return ADataBase::isAvailable(section); }
    bool isValid() override
    {
        // The sums live in the object between calls, so without this a second isValid() would
        // continue from the previous run's totals.
        resetAccumulators();
        for (const auto& file : files) {
            _currentSignatureFile = file;
            if (!ADataBase::isValid())
                return false;
        }
        // With a file name set, the base call takes that file into the sums; with the name
        // cleared, it performs the final comparison with the base file. The clearing must
        // therefore come after the loop.
        _currentSignatureFile.clear();
        return ADataBase::isValid();
    }
    std::string baseName() const override { return "base.ver"; }
    std::string UpVersion() const override { return upVersion; }

    // The path is stored as given, and the tests pass it with a trailing slash because file names
    // are appended to it.
    void setPath(const std::string& path) { _path = path; }

    std::vector<std::string> files;
    std::string upVersion;
};

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One folder with its key, the damage done to it and the verdict expected from the check.
struct CheckCase {
    const char* name;
    std::vector<std::string> contents; // one signature file per entry
    std::string version;
    // What happens to the folder after the key was written.
    enum Damage { None, AlterFile, LowerCaseKey, NoKey, NoVersion, MissingFile } damage;
    bool valid;
    const char* warning; // expected warning text (prefix before any path), or nullptr
};

// Found by googletest through the type's namespace; a failing case then prints its name instead of
// its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class DamageCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(DamageCheck, ComparesTheFolderWithItsKey)
{
    const CheckCase& c = GetParam();
    VeltraTesting::TempDir dir;
    TestDataBase db;
    db.setPath(dir.path() + "/");
    for (std::size_t i = 0; i < c.contents.size(); ++i) {
        db.files.push_back(dir / ("sig" + std::to_string(i) + ".vdb"));
        writeBytes(db.files.back(), c.contents[i]);
    }
    // Computed while the files are still intact, so damage done below shows up as a difference
    // from this key.
    std::string key = VeltraTesting::VlSignatureKey(db.files, c.version);
    switch (c.damage) {
    case CheckCase::AlterFile: {
        std::string altered = c.contents[0];
        // Flipping the lowest bit keeps the size and changes only the content: the final 'f'
        // (0x66) becomes 'g' (0x67). The mismatch must therefore come from the sum and not from
        // the length.
        altered[altered.size() - 1] ^= 0x01;
        writeBytes(db.files[0], altered);
        break;
    }
    // Shows that keys are compared with regard to case. A key made of digits alone would come out
    // unchanged, so this case needs contents whose key holds letters.
    case CheckCase::LowerCaseKey:
        for (auto& ch : key)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        break;
    case CheckCase::MissingFile:
        fs::remove(db.files[0]);
        break;
    // The undamaged case needs nothing here, and the two incomplete base files are produced below.
    default:
        break;
    }
    // The two incomplete base files are written by hand, each leaving out one entry; the other
    // cases get both version and key.
    if (c.damage == CheckCase::NoKey)
        writeBytes(dir / "base.ver", "[BASE]\nVersion=" + c.version + "\n");
    else if (c.damage == CheckCase::NoVersion)
        writeBytes(dir / "base.ver", "[BASE]\nKey=" + key + "\n");
    else
        VeltraTesting::WriteVlBaseFile(dir / "base.ver", c.version, key);

    LogCapture log("vlavserver.ADataBase");
    EXPECT_EQ(db.isValid(), c.valid);
    if (c.warning) {
        bool found = false;
        // Only the start of the text is compared, because some warnings end with a path in the
        // temporary folder, which differs from run to run.
        for (const auto& e : log.entries())
            found = found || (e.priority == Poco::Message::PRIO_WARNING && e.text.rfind(c.warning, 0) == 0);
        EXPECT_TRUE(found) << c.warning;
    }
    if (c.valid) {
        // The key the checker logs must be the one the producer computed, which ties the two
        // implementations together beyond the bare verdict.
        EXPECT_TRUE(log.contains("CRC Key: " + key, Poco::Message::PRIO_INFORMATION));
    }
}

// Both added bytes are above 0x7F and so negative where char is signed; the case catches a sum
// that takes version bytes as signed values.
const std::string kHigh = std::string("7.1-") + static_cast<char>(0xE9) + static_cast<char>(0x80);

// The sizes 5, 2 and 7 leave one, two and three bytes over after whole four-byte words, so each
// length of padding is covered. The empty file checks that a file without bytes does not upset the
// sums.
INSTANTIATE_TEST_SUITE_P(
    Folders, DamageCheck,
    testing::Values(
        CheckCase{"OneFile", {"signature data 0123456789abcdef"}, "2026.12.1", CheckCase::None, true, nullptr},
        CheckCase{"SizeNotMultipleOfFour", {"abcde", "xy", "pqrstuv"}, "1", CheckCase::None, true, nullptr},
        CheckCase{"EmptyFileTakesPart", {"", "abcd"}, "3", CheckCase::None, true, nullptr},
        CheckCase{"VersionWithHighBytes", {"abcdefgh"}, kHigh, CheckCase::None, true, nullptr},
        CheckCase{"AlteredFile", {"signature data 0123456789abcdef"}, "9", CheckCase::AlterFile, false,
                  "Key mismatch"},
        CheckCase{"LowerCaseKey", {"\xff\xfe\xfd\xfc\xfb"}, "9", CheckCase::LowerCaseKey, false, "Key mismatch"},
        CheckCase{"BaseFileWithoutKey", {"abcd"}, "9", CheckCase::NoKey, false,
                  "Validation failed (base file not valid): "},
        CheckCase{"BaseFileWithoutVersion", {"abcd"}, "9", CheckCase::NoVersion, false,
                  "Validation failed (base file not valid): "},
        CheckCase{"MissingSignatureFile", {"abcd"}, "9", CheckCase::MissingFile, false,
                  "Validation failed (signature file not found): "}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(DamageCheck, WrongByteOrderOrPaddingChangesTheKey)
{
    // The words are little-endian and zero-padded at the high end: "\x01" and
    // "\x01\x00" read as the same word but differ in size, "\x00\x01" differs in sum.
    VeltraTesting::TempDir dir;
    writeBytes(dir / "a", std::string("\x01", 1));
    // The explicit length is needed because the literal contains zero bytes, at which the plain
    // string constructor would stop.
    writeBytes(dir / "b", std::string("\x01\x00\x00\x00", 4));
    writeBytes(dir / "c", std::string("\x00\x00\x00\x01", 4));
    const auto ka = VeltraTesting::VlSignatureKey({dir / "a"}, "v");
    const auto kb = VeltraTesting::VlSignatureKey({dir / "b"}, "v");
    const auto kc = VeltraTesting::VlSignatureKey({dir / "c"}, "v");
    // The last eight digits carry the sum and the first eight the size. Here 1 and 4 bytes both
    // read as the word 0x00000001, so only the first half differs.
    EXPECT_EQ(ka.substr(8), kb.substr(8));
    EXPECT_NE(ka.substr(0, 8), kb.substr(0, 8));
    // Both files have 4 bytes, but they read as 0x00000001 and 0x01000000, so the sums must
    // differ.
    EXPECT_NE(kb.substr(8), kc.substr(8));

    // The checker agrees with the producer on each of them.
    for (const char* name : {"a", "b", "c"}) {
        TestDataBase db;
        db.setPath(dir.path() + "/");
        db.files = {dir / name};
        VeltraTesting::WriteVlBaseFile(dir / "base.ver", "v", VeltraTesting::VlSignatureKey(db.files, "v"));
        EXPECT_TRUE(db.isValid()) << name;
    }
}

TEST(DamageCheck, SecondComparingStepWithoutResetGivesAnotherKey)
{
    struct Checker : TestDataBase {
        // Calls the base step directly, past the reset in TestDataBase::isValid(); the file name
        // is still empty from the first run, so this is another comparison.
        bool compareAgain() { return ADataBase::isValid(); }
    };
    VeltraTesting::TempDir dir;
    Checker db;
    db.setPath(dir.path() + "/");
    VeltraTesting::WriteVlBaseFile(dir / "base.ver", "5.5", VeltraTesting::VlSignatureKey({}, "5.5"));
    ASSERT_TRUE(db.isValid());
    EXPECT_FALSE(db.compareAgain());
    // The totals carried over from the first comparison, so the key equals the producer's result
    // for a repeat count of 2 and no longer the one in the base file.
    EXPECT_EQ(db.computedKey(), VeltraTesting::VlSignatureKey({}, "5.5", 2));
}

// A folder layout, the configured path and the folder that validatePath should settle on.
struct PathCase {
    const char* name;
    std::vector<std::string> dirs;  // folders created below the temp folder
    std::vector<std::string> files; // regular files created below the temp folder
    std::string configured;         // relative to the temp folder; "" for an empty path
    std::string expected;           // relative to the temp folder, or "" for none
    bool warning;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ValidatePath : public testing::TestWithParam<PathCase> {};

TEST_P(ValidatePath, FindsTheUsableFolder)
{
    const PathCase& c = GetParam();
    VeltraTesting::TempDir dir;
    for (const auto& d : c.dirs)
        fs::create_directories(dir / d);
    for (const auto& f : c.files)
        writeBytes(dir / f, "x");
    TestDataBase db;
    LogCapture log("vlavserver.ADataBase");
    // An empty setting is passed on as empty; joining it to the temporary folder would name that
    // existing folder instead.
    const std::string configured = c.configured.empty() ? std::string() : dir / c.configured;
    const std::string result = db.validatePath(configured);
    EXPECT_EQ(result, c.expected.empty() ? std::string() : dir / c.expected);
    EXPECT_EQ(log.contains("Signature path not valid: " + configured, Poco::Message::PRIO_WARNING), c.warning);
    // Counting the entries also catches extra messages, and a warning in cases that should stay
    // silent.
    EXPECT_EQ(log.entries().size(), c.warning ? 1u : 0u);
}

// A missing "vlav" is replaced by the greatest sibling with a suffix, so vlav.2 wins over vlav.1.
// If that greatest one is a regular file, the search does not fall back to vlav.1. Only a regular
// file draws the warning; a path that leads nowhere gives an empty result silently.
INSTANTIATE_TEST_SUITE_P(
    Paths, ValidatePath,
    testing::Values(PathCase{"Empty", {}, {}, "", "", false},
                    PathCase{"ExistingFolder", {"vlav"}, {}, "vlav", "vlav/", false},
                    PathCase{"RegularFile", {}, {"vlav"}, "vlav", "", true},
                    PathCase{"GreatestSuffixedSibling", {"vlav.1", "vlav.2", "other"}, {}, "vlav", "vlav.2/", false},
                    PathCase{"GreatestSiblingIsAFile", {"vlav.1"}, {"vlav.2"}, "vlav", "", true},
                    PathCase{"TrailingSlashFindsNoSibling", {"vlav.1"}, {}, "vlav/", "", false},
                    PathCase{"NoSibling", {"other"}, {}, "vlav", "", false},
                    PathCase{"MissingParent", {}, {}, "gone/vlav", "", false}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(BaseInfo, ReportsTheBaseSectionAndTheUpdateVersion)
{
    VeltraTesting::TempDir dir;
    TestDataBase db;
    db.setPath(dir.path() + "/");
    VeltraTesting::WriteVlBaseFile(dir / "base.ver", "12.4", "00000000DEADBEEF",
                                   {{"Signatures", "4711"}, {"UpVersion", "from-file"}});
    auto info = db.baseInfo().map();
    EXPECT_EQ(info["Version"], "12.4");
    EXPECT_EQ(info["Key"], "00000000DEADBEEF");
    EXPECT_EQ(info["Signatures"], "4711");
    EXPECT_EQ(info["UpVersion"], "from-file");

    // While UpVersion() returned an empty string the entry from the file stood; a value set here
    // takes its place.
    db.upVersion = "2026-12-16";
    EXPECT_EQ(db.baseInfo().map()["UpVersion"], "2026-12-16");
}

TEST(IsAvailable, ValidatesTheSectionsConfiguredFolder)
{
    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir dir;
    fs::create_directories(dir / "sigA");
    root.writeFile("/etc/veltra/vlav.ini", "EngineA.DBPath = " + (dir / "sigA") + "\n");
    // isAvailable looks the folder up in this shared profile, so the profile has to be loaded from
    // the test root first.
    ADataBase::profileManager().reset(Veltra::SystemPath("/etc/veltra/vlav.ini"));

    TestDataBase db;
    EXPECT_TRUE(db.isAvailable(ScanProfile::EngineA));
    EXPECT_EQ(db.path(), (dir / "sigA") + "/");
    // No key for EngineB: the stored path is replaced by the empty result.
    EXPECT_FALSE(db.isAvailable(ScanProfile::EngineB));
    EXPECT_EQ(db.path(), "");
}

} // namespace
