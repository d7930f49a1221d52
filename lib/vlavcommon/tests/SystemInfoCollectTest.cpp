/*
 * Checks the host facts that SystemInfoCollect reports: processor, memory, operating system, disk,
 * locale and values from property files. The tests replace the sources, not the functions:
 * TempRoot supplies the files below a temporary root, FakeCommands stands in for programs such as
 * df, and LocaleEnvironment swaps the locale variables. A source has to be planted before the call
 * that reads it, and a later change of the source shows in the next call. The size of the root
 * file system is the exception, as it is asked for without a fake df.
 */
#include <Poco/File.h>
#include "vlavcommon/SystemInfoCollect.h"

#include "FakeCommands.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using VeltraTesting::TempRoot;
using VeltraTests::FakeCommands;

// The first record has to win: its clock of 2199.998 is cut to 2199, not rounded, and the two
// blanks after "2.20GHz" are trimmed. A reader that kept the last match would report OtherVendor
// and 800.
constexpr const char* IntelCpuinfo = "processor\t: 0\n"
                                     "vendor_id\t: GenuineIntel\n"
                                     "model name\t: Intel(R) Xeon(R) CPU @ 2.20GHz  \n"
                                     "cpu MHz\t\t: 2199.998\n"
                                     "\n"
                                     "processor\t: 1\n"
                                     "vendor_id\t: OtherVendor\n"
                                     "cpu MHz\t\t: 800.000\n";

TEST(SystemInfoCollect, CpuFactsFromTheKernelFiles)
{
    struct Case {
        const char* name;
        const char* cpuinfo; // nullptr: unreadable (a folder stands in for the file)
        const char* identifier;
        // Without a vendor_id line the model name decides: "Apple M2" gives "Apple", while "Acme
        // 1" gives "N/A".
        const char* vendor;
        // 0 means no usable clock, whether the line is absent or holds a text such as "fast".
        unsigned mhz;
    } cases[] = {
        {"intel", IntelCpuinfo, "Intel(R) Xeon(R) CPU @ 2.20GHz", "GenuineIntel", 2199},
        {"apple without vendor", "model name : Apple M2\n", "Apple M2", "Apple", 0},
        {"other without vendor", "model name : Acme 1\ncpu MHz : fast\n", "Acme 1", "N/A", 0},
        {"empty", "", "N/A", "N/A", 0},
        {"missing", nullptr, "N/A", "N/A", 0},
    };
    for (const Case& c : cases) {
        TempRoot root;
        // The empty text is not a null pointer, so the "empty" case writes a file without content
        // and only "missing" takes the other branch.
        if (c.cpuinfo)
            root.writeFile("/proc/cpuinfo", c.cpuinfo);
        else
            Poco::File(root("/proc/cpuinfo")).createDirectories();
        EXPECT_EQ(SystemInfoCollect::CpuIdentifier(), c.identifier) << c.name;
        EXPECT_EQ(SystemInfoCollect::CpuVendor(), c.vendor) << c.name;
        EXPECT_EQ(SystemInfoCollect::CpuSpeedMhz(), c.mhz) << c.name;
    }
}

TEST(SystemInfoCollect, MemoryAndOsFactsFromTheKernelFilesAndOsRelease)
{
    TempRoot root;
    // Folders standing in for the files make them unreadable.
    Poco::File(root("/proc/meminfo")).createDirectories();
    Poco::File(root("/etc/os-release")).createDirectories();
    // An unreadable source gives a fallback value, not an error: 0 for the number, "N/A" for the
    // texts.
    EXPECT_EQ(SystemInfoCollect::MemorySizeMb(), 0u);
    EXPECT_EQ(SystemInfoCollect::OsVersion(), "N/A");
    EXPECT_EQ(SystemInfoCollect::Distribution(), "N/A");

    // The folders have to go first, as no file can be written to a path that a folder holds.
    Poco::File(root("/proc/meminfo")).remove();
    Poco::File(root("/etc/os-release")).remove();
    // 16314116 kB / 1024 is about 15931.75, which is cut to the 15931 expected below.
    root.writeFile("/proc/meminfo", "MemTotal:       16314116 kB\nMemFree:         1000 kB\n");
    // PRETTY_NAME comes ahead of NAME and ends in the same letters, so a search for the bare text
    // "NAME=" would pick the wrong line. Double and single quotes are both stripped from the
    // values.
    root.writeFile("/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                      "NAME=\"Debian GNU/Linux\"\n"
                                      "VERSION_ID='12'\n"
                                      "ID=debian\n");
    EXPECT_EQ(SystemInfoCollect::MemorySizeMb(), 15931u);
    EXPECT_EQ(SystemInfoCollect::OsVersion(), "12");
    EXPECT_EQ(SystemInfoCollect::Distribution(), "Debian GNU/Linux");
}

TEST(SystemInfoCollect, DiskSizeFromTheFirstDeviceLineOfDf)
{
    struct Case {
        const char* line;
        // Commas in the size are dropped, so "1,476,802" gives 1476802. A line of nine columns
        // gives 0 when its size is no number or it is mounted elsewhere than "/"; the six-column
        // line and the empty text give -1.
        int expected;
    } cases[] = {
        {"/dev/disk1s1  476802 250000 220000 54% 123 456 0% /\n", 476802},
        {"/dev/disk1s1  1,476,802 250000 220000 54% 123 456 0% /", 1476802},
        {"/dev/disk1s1  big 250000 220000 54% 123 456 0% /", 0},
        {"/dev/disk2s1  476802 250000 220000 54% 123 456 0% /Volumes/Data", 0},
        {"/dev/sda1 476802 250000 220000 54% /", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemInfoCollect::DiskSizeFromDfLine(c.line), c.expected) << c.line;
}

TEST(SystemInfoCollect, DiskSizeThroughTheDfPipeline)
{
    FakeCommands fakes;
    // Two lines that name no device come ahead of the root's line. Both device lines have the size
    // 488245, but the last one is mounted elsewhere, which DiskSizeFromDfLine counts as 0.
    fakes.add("df", "Filesystem 1M-blocks Used Available Capacity iused ifree %iused Mounted on\n"
                    "map auto_home 0 0 0 100% 0 0 100% /System/Volumes/Data/home\n"
                    "/dev/disk3s1s1 488245 9990 330000 3% 404 3374 0% /\n"
                    "/dev/disk3s6 488245 2048 330000 1% 1 3374 0% /System/Volumes/VM\n");
    EXPECT_EQ(SystemInfoCollect::DiskSizeMbFromDf(), 488245);
    EXPECT_EQ(fakes.calls("df"), "-lm\n");
    // Replaces the fake df with one that prints nothing and exits with 1; the result is then -1,
    // which stays distinct from a size of 0.
    fakes.add("df", "", 1);
    EXPECT_EQ(SystemInfoCollect::DiskSizeMbFromDf(), -1);
}

TEST(SystemInfoCollect, DiskSizeOfTheRootFileSystem)
{
    TempRoot root;
    // No df is faked here, so the number depends on the machine that runs the test and only its
    // sign can be checked.
    EXPECT_GT(SystemInfoCollect::DiskSizeMb(), 0);
}

// Saves the locale variables when created and puts them back when destroyed, so a test can change
// them without affecting the tests that follow, even if it ends early.
class LocaleEnvironment {
public:
    LocaleEnvironment()
    {
        // A variable that is not set leaves its optional empty, which keeps it apart from one set
        // to the empty text. The value is copied because a later setenv may invalidate the pointer
        // getenv returned.
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(Names[i]))
                m_saved[i] = v;
    }
    ~LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i)
            m_saved[i] ? (void)::setenv(Names[i], m_saved[i]->c_str(), 1) : (void)::unsetenv(Names[i]);
    }
    // A null pointer unsets the variable, while "" sets it to the empty text. The table below
    // needs both: an empty LC_ALL is passed over in favour of LC_MESSAGES.
    void set(const char* all, const char* messages, const char* lang) const
    {
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i)
            values[i] ? (void)::setenv(Names[i], values[i], 1) : (void)::unsetenv(Names[i]);
    }

private:
    // The index ties this list to m_saved and to the argument order of set(), so all three have to
    // change together.
    static constexpr const char* Names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> m_saved[3];
};

TEST(SystemInfoCollect, LocaleFromTheEnvironment)
{
    LocaleEnvironment env;
    struct Case {
        const char *all, *messages, *lang;
        // The separator is there even when a part is missing: "en" gives "en_" and no locale at
        // all gives "_". "C.UTF-8" in LC_ALL also gives "_", as it still takes precedence over the
        // "de_DE" in LANG.
        const char *language, *country, *both;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de", "DE", "de_DE"},
        {"", "fr_CA.UTF-8@euro", "de_DE", "fr", "CA", "fr_CA"},
        {"pt_BR", "fr_CA", "de_DE", "pt", "BR", "pt_BR"},
        {nullptr, nullptr, "en", "en", "", "en_"},
        {"C.UTF-8", nullptr, "de_DE", "", "", "_"},
        {nullptr, nullptr, nullptr, "", "", "_"},
    };
    for (const Case& c : cases) {
        env.set(c.all, c.messages, c.lang);
        EXPECT_EQ(SystemInfoCollect::ISOLangCode(), c.language) << c.both;
        EXPECT_EQ(SystemInfoCollect::CountryCode(), c.country) << c.both;
        EXPECT_EQ(SystemInfoCollect::ISOLangCountryCode(), c.both);
    }
}

TEST(SystemInfoCollect, LocaleFromTheUserDefaults)
{
    FakeCommands fakes;
    fakes.add("defaults", "de_CH\n");
    EXPECT_EQ(SystemInfoCollect::SplitLocale(SystemInfoCollect::LocaleFromDefaults()),
              (std::pair<std::string, std::string>{"de", "CH"}));
    EXPECT_EQ(fakes.calls("defaults"), "read .GlobalPreferences AppleLocale\n");
    // This run prints a text but exits with 1, so the text must not be taken for a locale.
    fakes.add("defaults", "The domain/default pair does not exist\n", 1);
    EXPECT_EQ(SystemInfoCollect::LocaleFromDefaults(), "");
}

TEST(SystemInfoCollect, SplitsLocalesAndNamesTheSystem)
{
    using Pair = std::pair<std::string, std::string>;
    // Only the first two parts count, so "zh_Hans_CN" yields "Hans" and drops "CN"; blanks and the
    // line end are trimmed.
    EXPECT_EQ(SystemInfoCollect::SplitLocale(" zh_Hans_CN \n"), (Pair{"zh", "Hans"}));
    // Empty parts are skipped, so leading underscores do not make the language empty.
    EXPECT_EQ(SystemInfoCollect::SplitLocale("__en"), (Pair{"en", ""}));
    EXPECT_EQ(SystemInfoCollect::SplitLocale(""), (Pair{"", ""}));
    // The comparison ignores case but covers the whole name: "DARWIN" becomes "Mac", "Darwinia"
    // stays as it is.
    for (auto [name, expected] : {Pair{"Darwin", "Mac"}, Pair{"DARWIN", "Mac"}, Pair{"Linux", "Linux"},
                                  Pair{"Darwinia", "Darwinia"}})
        EXPECT_EQ(SystemInfoCollect::OsNameFor(name), expected);
}

TEST(SystemInfoCollect, PropertyFromFile)
{
    TempRoot root;
    // Both "=" and ":" separate a key from its value, and the blanks around them are not part of
    // either.
    root.writeFile("/etc/veltra/x.properties", "# comment\nProduct.Name = Veltra\nother: 2\n");
    const std::string file = root("/etc/veltra/x.properties");
    EXPECT_EQ(SystemInfoCollect::GetPropertyFromFile("Product.Name", file), "Veltra");
    EXPECT_EQ(SystemInfoCollect::GetPropertyFromFile("other", file), "2");
    // A missing key, a missing file, an empty path and a folder all give the empty text, so a
    // caller cannot tell these cases apart.
    EXPECT_EQ(SystemInfoCollect::GetPropertyFromFile("missing", file), "");
    EXPECT_EQ(SystemInfoCollect::GetPropertyFromFile("Product.Name", root("/etc/veltra/none")), "");
    EXPECT_EQ(SystemInfoCollect::GetPropertyFromFile("Product.Name", ""), "");
    EXPECT_EQ(SystemInfoCollect::GetPropertyFromFile("Product.Name", root("/etc/veltra")), ""); // a folder
}

} // namespace
