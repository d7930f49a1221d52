/*
 * Checks InfoMap, a string map that can be filled from one section of an INI file and remembers
 * that file and section. The INI tests write small files into a temporary folder, load them with
 * fromIniFile() and compare the whole map; reset() then has to read the same source again. The
 * last test covers the map by itself: access, copies and its text form.
 */
#include "vlavcommon/InfoMap.h"

#include "testing/TempRoot.h"

#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {

using VELTRA::InfoMap;
using Entries = std::map<std::string, std::string>;

// Replaces what the file held before. The stream is closed on return, so the text is on its way to
// the reader before a test loads it.
void write(const std::string& path, const std::string& text)
{
    Poco::FileOutputStream out(path);
    out << text;
}

struct SectionCase {
    const char* title;
    const char* file;
    const char* section;
    Entries expected;
};

TEST(InfoMapIni, ReadsOneSection)
{
    // In the third case BASE has a value of its own ahead of the header [BASE]; the section then
    // gives no entries, and Version is not found.
    const SectionCase cases[] = {
        {"plain section", "[BASE]\nVersion = 7.1\nKey=abc\n[OTHER]\nx=1\n", "BASE", {{"Version", "7.1"}, {"Key", "abc"}}},
        {"missing section", "[BASE]\nVersion = 7.1\n", "CORE", {}},
        {"section name that holds a value", "BASE = 1\n[BASE]\nVersion = 2\n", "BASE", {}},
        {"case of keys kept", "[Core]\nLastUpdate = 2026-01-01T00:00:00Z\n", "Core",
         {{"LastUpdate", "2026-01-01T00:00:00Z"}}},
    };
    VeltraTesting::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        write(dir / "info.ini", c.file);
        const InfoMap map = InfoMap::fromIniFile(dir / "info.ini", c.section);
        EXPECT_EQ(map.map(), c.expected);
        EXPECT_EQ(map.iniFile(), dir / "info.ini");
        EXPECT_EQ(map.section(), c.section);
    }
}

TEST(InfoMapIni, MissingFileGivesEmptyMapThatRemembersItsSource)
{
    VeltraTesting::TempDir dir;
    const InfoMap map = InfoMap::fromIniFile(dir / "none.ini", "BASE");
    EXPECT_TRUE(map.map().empty());
    EXPECT_EQ(map.iniFile(), dir / "none.ini");
    EXPECT_EQ(map.section(), "BASE");
    EXPECT_EQ(map.toString(), "");
}

// Information files come from signature updates: whatever they hold, reading them never
// throws, and dotted keys inside the section keep their dotted name.
TEST(InfoMapIni, OddFilesAreReadWithoutFailing)
{
    // A reference names section and key: ${BASE.base} is /x, so path becomes /x/y. One that leads
    // back to itself stays as text. "sub" can have a value and a key "sub.key" below it, and both
    // are kept.
    const SectionCase cases[] = {
        {"dotted key", "[BASE]\nsub.key = 1\nVersion = 2\n", "BASE", {{"sub.key", "1"}, {"Version", "2"}}},
        {"key with value and keys below", "[BASE]\nsub = 0\nsub.key = 1\n", "BASE", {{"sub", "0"}, {"sub.key", "1"}}},
        {"deeply nested", "[BASE]\na.b.c = x\n", "BASE", {{"a.b.c", "x"}}},
        {"circular reference kept as written", "[BASE]\nloop = ${BASE.loop}\nKey = k\n", "BASE",
         {{"loop", "${BASE.loop}"}, {"Key", "k"}}},
        {"reference expanded", "[BASE]\nbase = /x\npath = ${BASE.base}/y\n", "BASE",
         {{"base", "/x"}, {"path", "/x/y"}}},
    };
    VeltraTesting::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        write(dir / "info.ini", c.file);
        InfoMap map;
        ASSERT_NO_THROW(map = InfoMap::fromIniFile(dir / "info.ini", c.section));
        EXPECT_EQ(map.map(), c.expected);
        // Reading again takes the same odd file, so it must neither throw nor change the result.
        ASSERT_NO_THROW(map.reset());
        EXPECT_EQ(map.map(), c.expected);
    }
}

// Only a regular file is read: a FIFO or a folder in the file's place gives an empty map
// at once instead of a read that never ends.
TEST(InfoMapIni, WhatIsNoRegularFileIsNotRead)
{
    VeltraTesting::TempDir dir;
    // Nobody writes to this FIFO, so a plain open for reading would block the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    for (const std::string& path : {dir / "fifo.ini", dir.path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        InfoMap map = InfoMap::fromIniFile(path, "BASE");
        EXPECT_TRUE(map.map().empty());
        map.reset();
        EXPECT_TRUE(map.map().empty());
    }
}

TEST(InfoMapIni, ResetReadsTheFileAgain)
{
    VeltraTesting::TempDir dir;
    write(dir / "info.ini", "[BASE]\nVersion = 1\n");
    InfoMap map = InfoMap::fromIniFile(dir / "info.ini", "BASE");
    // Not in the file, so reset() has to drop it as well as replace Version.
    map["Extra"] = "x";
    write(dir / "info.ini", "[BASE]\nVersion = 2\n");
    map.reset();
    EXPECT_EQ(map.map(), (Entries{{"Version", "2"}}));

    // A map without a source has nothing to read again; reset() just empties it.
    InfoMap loose;
    loose["a"] = "b";
    loose.reset();
    EXPECT_TRUE(loose.map().empty());
}

TEST(InfoMapValue, AccessCopyAndText)
{
    InfoMap map;
    EXPECT_EQ(map.count("k"), 0u);
    EXPECT_THROW(map.at("k"), std::out_of_range);
    // Reading with [] adds the missing key with an empty value, hence the count of 1 after it;
    // at() throws instead.
    EXPECT_EQ(map["k"], "");
    EXPECT_EQ(map.count("k"), 1u);
    map["k"] = "v";
    // One line for each entry, then an empty line. An entry with an empty key is left out, while
    // one with an empty value is shown.
    EXPECT_EQ(map.toString(), "k : v\n\n");
    map[""] = "hidden";
    map["a"] = "";
    EXPECT_EQ(map.toString(), "a : \nk : v\n\n");

    InfoMap copy(map);
    // Starts with a source of its own, to show that assignment takes over the other map's source
    // too, here an empty one.
    InfoMap assigned("f.ini", "S");
    assigned = map;
    map["k"] = "changed";
    EXPECT_EQ(copy.at("k"), "v");
    EXPECT_EQ(assigned.at("k"), "v");
    EXPECT_EQ(assigned.iniFile(), "");

    // With no entry to show, the closing empty line is missing as well.
    InfoMap onlyEmptyKey;
    onlyEmptyKey[""] = "x";
    EXPECT_EQ(onlyEmptyKey.toString(), "");
}

} // namespace
