/*
 * Drives ScanProfile through real ini files below a temporary root and checks what its getters,
 * changes and dumps give. A value comes from the profile's own layer first, then from the shared
 * file, and last from the getter's built-in default. A typical test writes the files, constructs a
 * profile over them and reads. Changes land in the own layer only, so several tests build a second
 * profile over the same paths to see what reached the disk.
 */
#include "vlavcommon/ScanProfile.h"

#include "testing/TempRoot.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using VELTRA::AProfile;
using VELTRA::ScanProfile;
using Section = ScanProfile::EngineSection;

// Spelled as on a real system; writeFile() and SystemPath() both place it below the temporary
// root.
const char* const SharedFile = "/etc/veltra/vlav.ini";

// GoogleTest builds a new fixture object for each test, so every test gets a TempRoot of its own
// and sees no files or changes of the test before it.
class ScanProfileTest : public ::testing::Test {
protected:
    // Resolved at each call and not kept in a constant, because the result depends on the root in
    // force.
    std::string shared() const { return Veltra::SystemPath(SharedFile); }
    void writeShared(const std::string& text) { root.writeFile(SharedFile, text); }
    VeltraTesting::TempRoot root;
};

// The bool overload is needed: without it a bool would be promoted to int and print as 1 or 0,
// where the tables expect "true" or "false".
std::string str(bool b) { return b ? "true" : "false"; }
std::string str(unsigned int v) { return std::to_string(v); }
std::string str(int v) { return std::to_string(v); }

// One row of the getter table. Only the row ties the key text to the getter, so a getter that
// reads another key shows up as its default where the expected value should be.
struct GetterCase {
    const char* key;
    std::function<std::string(const ScanProfile&)> get;
    std::string byDefault;   // with neither file holding the key
    const char* configured;  // text written to the shared file
    std::string expected;    // what the getter then gives
};

std::string rooted(const char* path) { return Veltra::SystemPath(path); }

// Defaults of system paths depend on the root, so the table is built inside the test.
std::vector<GetterCase> getterCases()
{
    // The lambdas capture the sections by value, since the rows are used after this function has
    // returned.
    const Section A = ScanProfile::EngineA;
    const Section B = ScanProfile::EngineB;
    // A key appears twice where a bad value is tried as well. Numbers that do not parse or do not
    // fit leave the default: "many" gives 30 threads and "-1" gives a queue of 100, while
    // ServerType is signed and takes "-3". "0x10" is read as hexadecimal 16 and "1,000" as 1000.
    // Engine names are case-sensitive, so "enginea" leaves the default 2. In the INVALID row the
    // key is present, yet the unknown section still gives an empty path.
    return {
        {"Server.LogPath", [](auto& p) { return p.logPath(); }, rooted("/var/log/veltra/"), "/l/", "/l/"},
        {"Server.MaxThreads", [](auto& p) { return str(p.maxThreads()); }, "30", "40", "40"},
        {"Server.MaxThreads", [](auto& p) { return str(p.maxThreads()); }, "30", "many", "30"},
        {"Server.MinThreads", [](auto& p) { return str(p.minThreads()); }, "2", "0x10", "16"},
        {"Server.MaxAcceptQueueSize", [](auto& p) { return str(p.maxAcceptQSize()); }, "100", "-1", "100"},
        {"Server.Socket", [](auto& p) { return p.socketPath(); }, rooted("/var/run/veltra/avsock"), "/s", "/s"},
        {"ScanServerTypeName", [](auto& p) { return p.ScanServerTypeName(); }, "", "RSS", "RSS"},
        {"RemoteScanFail", [](auto& p) { return p.RemoteScanFail(); }, "", "x", "x"},
        {"RemoteServer.ListeningPort", [](auto& p) { return p.RemoteServerListenPort(); }, "", "1.2.3.4:5", "1.2.3.4:5"},
        {"RemoteServer.ServerIpPort", [](auto& p) { return p.ServerIpPort(); }, "", "h:1", "h:1"},
        {"RemoteServer.ServerType", [](auto& p) { return str(p.ServerType()); }, "4", "-3", "-3"},
        {"ScanCache.PersistentCacheCleanInterval", [](auto& p) { return str(p.ScanCacheCleanInterval()); }, "720", "1", "1"},
        {"ScanCache.CoreInfoQueryInterval", [](auto& p) { return str(p.ScanCacheCoreInfoQueryInterval()); }, "300", "2", "2"},
        {"ScanCacheClient.Enable", [](auto& p) { return str(p.ScanCacheClientEnabled()); }, "true", "off", "false"},
        {"ScanCacheClient.UseRemoteCache", [](auto& p) { return str(p.ScanCacheClientUseRemoteCache()); }, "false", "yes", "true"},
        {"ScanCacheClient.ReadOnly", [](auto& p) { return str(p.ScanCacheClientReadOnly()); }, "false", "1", "true"},
        {"ScanCacheClient.ReadOnly", [](auto& p) { return str(p.ScanCacheClientReadOnly()); }, "false", "maybe", "false"},
        {"ScanCacheClient.IpPort", [](auto& p) { return p.ScanCacheClientIpPort(); }, "", "c:2", "c:2"},
        {"ScanCacheClient.DataBase", [](auto& p) { return p.ScanCacheClientDataBase(); }, rooted("/usr/local/share/.vlscancache.db"), "/d", "/d"},
        {"ScanCacheClient.Type", [](auto& p) { return str(p.ScanCacheClientType()); }, "2", "7", "7"},
        {"ScanCacheClient.UseSSL", [](auto& p) { return str(p.ScanCacheClientUseSSL()); }, "false", "TRUE", "true"},
        {"common.Enabled", [](auto& p) { return str(p.isActive()); }, "true", "0", "false"},
        {"common.MaxFileSize", [](auto& p) { return str(p.maxFileSize()); }, "0", "1,000", "1000"},
        {"common.MaxFileSize", [](auto& p) { return str(p.maxFileSize()); }, "0", "4096", "4096"},
        {"common.MaxArchiveDepth", [](auto& p) { return str(p.maxArchiveDepth()); }, "32", "5", "5"},
        {"common.TimeStampFormat", [](auto& p) { return p.timeStampFormat(); }, "%Y-%m-%d %H:%M:%S", "%H", "%H"},
        {"common.TimeStamp", [](auto& p) { return str(p.createTimeStamp()); }, "false", "on", "true"},
        {"common.MD5Sum", [](auto& p) { return str(p.createMD5Sum()); }, "false", "1", "true"},
        {"common.StopOnFound", [](auto& p) { return str(p.stopOnFound()); }, "true", "no", "false"},
        {"common.Skipable", [](auto& p) { return str(p.skipable()); }, "true", "false", "false"},
        {"common.ScanTimeoutSeconds", [](auto& p) { return str(p.ScanTimeoutSeconds()); }, "0", "9", "9"},
        {"common.Quarantine", [](auto& p) { return str(p.moveToQuarantine()); }, "false", "1", "true"},
        {"common.QuarantinePath", [](auto& p) { return p.quarantinePath(); }, rooted("/var/lib/veltra/quarantine"), "/q", "/q"},
        {"common.DetectPUP", [](auto& p) { return str(p.DetectPup()); }, "true", "0", "false"},
        {"common.Engines", [](auto& p) { return str(int(p.usedEngine())); }, "2", "EngineB", "1"},
        {"common.Engines", [](auto& p) { return str(int(p.usedEngine())); }, "2", "enginea", "2"},
        {"common.ExcludePaths", [](auto& p) { return p.excludePaths(); }, "", "/a,/b", "/a,/b"},
        {"common.ExcludeMasks", [](auto& p) { return p.excludeMasks(); }, "", "*.x", "*.x"},
        {"EngineB.LibPath", [B](auto& p) { return p.libraryPath(B); }, "", "/lib/b.so", "/lib/b.so"},
        {"EngineA.DBPath", [A](auto& p) { return p.databasePath(A); }, "", "/db", "/db"},
        {"INVALID.DBPath", [](auto& p) { return p.databasePath(ScanProfile::unknown); }, "", "/db", ""},
        {"EngineA.Extensions", [A](auto& p) { return p.fileExtensions(A); }, ScanProfile::defaultExtensions(), "exe", "exe"},
        {"EngineB.ExcludeExtensions", [B](auto& p) { return p.fileExcludeExtensions(B); }, ScanProfile::defaultExcludeExtensions(), "Zip:RAR", "Zip:RAR"},
    };
}

TEST_F(ScanProfileTest, EveryGetterHasItsDefaultAndReadsItsKey)
{
    // Built here and not as a static table: the fixture has set up its root by now, and the
    // rooted() defaults have to match it.
    const auto cases = getterCases();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.configured);
        // Wipes the key of the previous row. The "default" profile has no own file either, so
        // nothing can carry over from one row to the next.
        writeShared("");
        ScanProfile empty(shared(), "default");
        EXPECT_EQ(c.get(empty), c.byDefault);

        // The file now holds this one key alone, so the expected value can come from nowhere else.
        // A new profile is constructed to read it.
        writeShared(std::string(c.key) + " = " + c.configured + "\n");
        ScanProfile configured(shared(), "default");
        EXPECT_EQ(c.get(configured), c.expected);
    }
}

TEST_F(ScanProfileTest, BuiltInExtensionListsAreComplete)
{
    // Both lists are compared as whole text, so order and repeats count: "mov" and "jpg" each
    // stand twice in the exclude list and have to stay that way for this test.
    EXPECT_EQ(ScanProfile::defaultExtensions(),
              "exe:com:dll:doc:xls:ppt:pps:docx:docm:xlsx:xlsm:pptx:ppsx:ppsm:pptm:odt:ods:odp:pdf");
    EXPECT_EQ(ScanProfile::defaultExcludeExtensions(),
              "aiff:aif:iff:m3u:mid:mpa:ra:wma:mp3:aac:wav"
              ":au:avi:mov:mp4:m4v:m4a:m4b:caf:mng:mov:qt:wmv:3g2:3gp:asf:asx:flv:rm:swf:vob"
              ":png:jpg:jpg:psd:jfif:exif:tiff:gif:bmp:ai:drw:ps:eps:svg:gam:nes:rom:sav"
              ":zip:rar:7z:deb:gz:pkg:rpm:sit:sitx:tar.gz:zipx:dmg:iso:toast:vcd:raw:gho:squashfs"
              ":fnt:fon:otf:ttf");
}

// The per-section keys: the section's own key when present and well-formed, else the
// fallback key, else the default.
struct FallbackCase {
    const char* name;
    // The complete content of the shared file, not an addition to the previous row.
    const char* file;
    std::function<std::string(const ScanProfile&)> get;
    const char* expected;
};

TEST_F(ScanProfileTest, PerSectionKeysFallBack)
{
    const Section A = ScanProfile::EngineA;
    const Section B = ScanProfile::EngineB;
    // Each lambda fixes one section. Rows that set the key of the other section therefore show
    // that it has no influence, as EngineB.Disinfect has none on EngineA.
    auto disinfect = [A](const ScanProfile& p) { return str(p.disinfect(A)); };
    auto archives = [B](const ScanProfile& p) { return str(p.scanArchives(B)); };
    auto archiveSize = [A](const ScanProfile& p) { return str(p.maxArchiveSize(A)); };
    auto fileTypes = [A](const ScanProfile& p) { return str(p.fileTypes(A)); };
    auto connections = [A](const ScanProfile& p) { return str(p.connectMaxCount(A)); };
    auto excludeExt = [B](const ScanProfile& p) { return p.fileExcludeExtensions(B); };
    // A malformed value counts as absent and passes the search on: with common.Disinfect = yes and
    // EngineA.Disinfect = bad the result is true. FileTypes differs, since any text is well-formed
    // there: EngineA.FileTypes = EXEC is chosen over the common exec, fails the case-sensitive
    // comparison and gives false. The fallback key is not under common for each setting:
    // MaxConnectionCount falls back to the top level, and ExcludeExtensions ignores the common
    // key.
    const FallbackCase cases[] = {
        {"disinfect default", "", disinfect, "false"},
        {"disinfect common", "common.Disinfect = 1\n", disinfect, "true"},
        {"disinfect section wins", "common.Disinfect = 1\nEngineA.Disinfect = 0\n", disinfect, "false"},
        {"disinfect malformed section", "common.Disinfect = yes\nEngineA.Disinfect = bad\n", disinfect, "true"},
        {"disinfect other section ignored", "EngineB.Disinfect = 1\n", disinfect, "false"},
        {"archives default", "", archives, "true"},
        {"archives common", "common.ScanArchives = off\n", archives, "false"},
        {"archives section wins", "common.ScanArchives = off\nEngineB.ScanArchives = on\n", archives, "true"},
        {"archives malformed common", "common.ScanArchives = bad\n", archives, "true"},
        {"archive size default", "", archiveSize, "0"},
        {"archive size common", "common.MaxArchiveSize = 500\n", archiveSize, "500"},
        {"archive size section", "common.MaxArchiveSize = 500\nEngineA.MaxArchiveSize = 7\n", archiveSize, "7"},
        {"archive size malformed section", "common.MaxArchiveSize = 500\nEngineA.MaxArchiveSize = x\n",
         archiveSize, "500"},
        {"file types default", "", fileTypes, "false"},
        {"file types common exec", "common.FileTypes = exec\n", fileTypes, "true"},
        {"file types section other case", "common.FileTypes = exec\nEngineA.FileTypes = EXEC\n", fileTypes,
         "false"},
        {"file types section exec", "EngineA.FileTypes = exec\n", fileTypes, "true"},
        {"connections default", "", connections, "20"},
        {"connections not under common", "common.MaxConnectionCount = 3\n", connections, "20"},
        {"connections top level", "MaxConnectionCount = 3\n", connections, "3"},
        {"connections section", "MaxConnectionCount = 3\nEngineA.MaxConnectionCount = 4\n", connections, "4"},
        {"exclude extensions not under common", "common.ExcludeExtensions = zip\n", excludeExt,
         ScanProfile::defaultExcludeExtensions().c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeShared(c.file);
        ScanProfile profile(shared(), "default");
        EXPECT_EQ(c.get(profile), c.expected);
    }
}

TEST_F(ScanProfileTest, MalformedScanCacheSwitchIsReportedNotDefaulted)
{
    writeShared("ScanCacheClient.Enable = perhaps\n");
    ScanProfile profile(shared(), "default");
    // The other switches swallow such a value; ScanCacheClient.ReadOnly = maybe reads as false.
    // This getter throws, so its callers have to be ready for a Poco::SyntaxException when the
    // file holds a bad value.
    EXPECT_THROW(profile.ScanCacheClientEnabled(), Poco::SyntaxException);
}

TEST(ScanProfileSections, TextFormsAndLists)
{
    EXPECT_EQ(ScanProfile::sectionToString(ScanProfile::EngineA), "EngineA");
    EXPECT_EQ(ScanProfile::sectionToString(ScanProfile::EngineB), "EngineB");
    EXPECT_EQ(ScanProfile::sectionToString(ScanProfile::all), "all");
    // A number outside the enumeration gets the same text as unknown, so the text form alone
    // cannot tell the two apart.
    EXPECT_EQ(ScanProfile::sectionToString(static_cast<Section>(5)), "INVALID");
    EXPECT_EQ(ScanProfile::sectionToString(ScanProfile::unknown), "INVALID");
    EXPECT_EQ(ScanProfile::stringToSection("EngineA"), ScanProfile::EngineA);
    EXPECT_EQ(ScanProfile::stringToSection("EngineB"), ScanProfile::EngineB);
    // The conversion is not symmetric: all is written as "all", but that text does not convert
    // back. Code that accepts "all" in a setting has to handle it apart from stringToSection(), as
    // usedEngine() gives all for it further below.
    EXPECT_EQ(ScanProfile::stringToSection("all"), ScanProfile::unknown);
    EXPECT_EQ(ScanProfile::stringToSection("enginea"), ScanProfile::unknown);
    // The combined value expands to the single engines, EngineA first, while unknown gives an
    // empty list and so no loop passes.
    EXPECT_EQ(ScanProfile::sectionToList(ScanProfile::all),
              (std::vector<Section>{ScanProfile::EngineA, ScanProfile::EngineB}));
    EXPECT_EQ(ScanProfile::sectionToList(ScanProfile::EngineB), std::vector<Section>{ScanProfile::EngineB});
    EXPECT_TRUE(ScanProfile::sectionToList(ScanProfile::unknown).empty());
    EXPECT_EQ(ScanProfile::filetypeToString(ScanProfile::allFiles), "all");
    EXPECT_EQ(ScanProfile::filetypeToString(ScanProfile::exec), "exec");
    EXPECT_EQ(ScanProfile::filetypeToString(static_cast<ScanProfile::FileTypes>(2)), "INVALID");
}

TEST_F(ScanProfileTest, OwnFileHidesSharedFileAndChangesGoToItOnly)
{
    writeShared("Server.MaxThreads = 10\ncommon.MD5Sum = 1\n");
    // The own file sits beside the shared one and is named after the profile, here SOA.profile.
    // The two give different thread counts, so the value read tells which layer answered.
    root.writeFile("/etc/veltra/SOA.profile", "Server.MaxThreads = 20\n");
    ScanProfile profile(shared(), "SOA");
    EXPECT_EQ(profile.Name(), "SOA");
    EXPECT_EQ(profile.ownFilePath(), Veltra::SystemPath("/etc/veltra/SOA.profile"));
    // The rest of the test reads changes back from disk, which makes no sense without a writable
    // own file, hence the ASSERT.
    ASSERT_TRUE(profile.writeable_configuration());

    EXPECT_EQ(profile.value("Server.MaxThreads"), "20");
    EXPECT_EQ(profile.value("common.MD5Sum"), "1");
    // A missing key is reported by a marker text and not by an exception or an empty string.
    EXPECT_EQ(profile.value("no.such.key"), AProfile::KeyNotFound);
    // The time stays 0 until a change succeeds; loading the files does not count as one.
    EXPECT_EQ(profile.updateTime(), 0);

    // No separate save call follows: setValue() has stored the change in the own file by the time
    // it returns, as the file content read below shows.
    EXPECT_TRUE(profile.setValue("common.MD5Sum", "0"));
    EXPECT_GT(profile.updateTime(), 0);
    EXPECT_FALSE(profile.createMD5Sum());
    const std::string own = root.readFile("/etc/veltra/SOA.profile");
    EXPECT_NE(own.find("common.MD5Sum"), std::string::npos);
    // The shared file must stay as it was, byte for byte, because other profiles read it too.
    EXPECT_EQ(root.readFile(SharedFile), "Server.MaxThreads = 10\ncommon.MD5Sum = 1\n");

    // A second object over the same files sees the saved change.
    ScanProfile again(shared(), "SOA");
    EXPECT_EQ(again.value("common.MD5Sum"), "0");

    // Deleting removes only the own entry, so the shared one shows through again: 20 becomes 10,
    // and not the built-in 30.
    profile.deleteKey("Server.MaxThreads");
    EXPECT_EQ(profile.maxThreads(), 10u);
    EXPECT_EQ(root.readFile("/etc/veltra/SOA.profile").find("Server.MaxThreads"), std::string::npos);

    profile.deleteProfile();
    EXPECT_FALSE(Poco::File(profile.ownFilePath()).exists());
    EXPECT_EQ(profile.value("common.MD5Sum"), "0"); // still usable in memory
}

TEST_F(ScanProfileTest, SetValueRefusesWhatItCannotStore)
{
    ScanProfile profile(shared(), "p");
    // Besides an empty key and an empty value, the third row is refused because value() reports a
    // missing key by a marker text: a stored value equal to that marker would read as missing.
    struct {
        const char* key;
        const char* value;
    } refused[] = {{"", "v"}, {"k", ""}, {"k", "PROFILE_KEY_NOT_FOUND"}};
    for (const auto& r : refused) {
        EXPECT_FALSE(profile.setValue(r.key, r.value)) << r.key << "=" << r.value;
    }
    EXPECT_EQ(profile.value("k"), AProfile::KeyNotFound);
    // A refused change leaves no trace: no value in memory, no update time and nothing in the own
    // file.
    EXPECT_EQ(profile.updateTime(), 0);
    EXPECT_EQ(root.readFile("/etc/veltra/p.profile"), "");
}

// The own file is re-read by every later profile object: a key that its line format cannot
// hold would come back as other keys (or as a comment), so it is refused.
TEST_F(ScanProfileTest, SetValueRefusesKeysTheOwnFileCannotHold)
{
    // Each key breaks the line format in its own way. A line break ends the entry early, ":" and
    // "=" end the key, "#" or "!" at the start makes a comment, and white space at either end is
    // lost on reading. With "EngineA.LibPath:/tmp/evil.so" the next load would take
    // EngineA.LibPath as the key and set a library path.
    const char* refused[] = {
        "a\nEngineA.LibPath:/tmp/evil.so\nb", "EngineA.LibPath:/tmp/evil.so", "a\rb", "a=b", "#comment", "!comment",
        " lead", "trail\t", "EngineA.LibPath\v",
    };
    for (const char* key : refused) {
        SCOPED_TRACE(key);
        // Run with an own file and with the in-memory layer, as the same keys are refused in both,
        // even where no file would ever be written.
        for (const char* name : {"p", "default"}) {
            ScanProfile profile(shared(), name);
            EXPECT_FALSE(profile.setValue(key, "1"));
            EXPECT_EQ(profile.value(key), AProfile::KeyNotFound);
            EXPECT_EQ(profile.updateTime(), 0);
        }
        EXPECT_EQ(root.readFile("/etc/veltra/p.profile"), "");
        // Reads the disk again through a new object, where a key that had slipped through would
        // show as a library path for EngineA.
        EXPECT_EQ(ScanProfile(shared(), "p").libraryPath(ScanProfile::EngineA), "");
    }
    ScanProfile profile(shared(), "p");
    // The limits are on position and on keys only: a space, "#" or "!" inside a key is fine, and a
    // value may hold ":", "=" and a line break, since it comes back unchanged.
    EXPECT_TRUE(profile.setValue("Engine A.a#b!c", "x:y=z\nw"));
    EXPECT_EQ(ScanProfile(shared(), "p").value("Engine A.a#b!c"), "x:y=z\nw");
}

TEST_F(ScanProfileTest, DefaultProfileKeepsItsLayerInMemory)
{
    // Three ways to the same kind of profile: the name "default", an empty name and the
    // constructor without arguments.
    ScanProfile byName(shared(), "default");
    ScanProfile byEmptyName(shared(), "");
    ScanProfile builtIn;
    for (ScanProfile* p : {&byName, &byEmptyName, &builtIn}) {
        EXPECT_TRUE(p->ownFilePath().empty());
        // Not writable means that no file backs the own layer. Changes are still accepted and take
        // effect in this object, so setValue() returning true does not promise that they last.
        EXPECT_FALSE(p->writeable_configuration());
        EXPECT_TRUE(p->setValue("Server.MaxThreads", "3"));
        EXPECT_EQ(p->maxThreads(), 3u);
        // Has no own file to remove here and must leave the shared one alone, which the checks
        // after the loop confirm.
        p->deleteProfile();
    }
    EXPECT_EQ(builtIn.Name(), "default");
    EXPECT_TRUE(Poco::File(shared()).exists()); // created empty when missing
    std::vector<std::string> files;
    Poco::File(Veltra::SystemPath("/etc/veltra")).list(files);
    // The shared file is the only one in the folder, so none of the three objects left a .profile
    // file behind.
    EXPECT_EQ(files, std::vector<std::string>{"vlav.ini"});
    // The 3 set in each object is gone for a new one, as it never reached the shared file.
    EXPECT_EQ(ScanProfile(shared(), "default").value("Server.MaxThreads"), AProfile::KeyNotFound);
}

TEST_F(ScanProfileTest, OwnFileNameWithoutProfileName)
{
    VeltraTesting::TempDir dir;
    ScanProfile profile(dir / "engine.ini", "");
    // With an empty name the own file takes the name of the shared file, engine.ini giving
    // engine.profile. For vlav.ini the test above expects no own file at all.
    EXPECT_EQ(profile.ownFilePath(), dir / "engine.profile");
    // The test writes neither file itself, so constructing the profile is what creates both.
    EXPECT_TRUE(Poco::File(dir / "engine.profile").exists());
    EXPECT_TRUE(Poco::File(dir / "engine.ini").exists());
}

TEST(ScanProfileNoLayers, EmptySharedPathGivesDefaultsAndRefusesChanges)
{
    // An empty shared path leaves the profile without layers. Getters still answer with their
    // defaults, but a change has nowhere to go and is refused, unlike in the default profile,
    // which keeps it in memory.
    ScanProfile profile("", "x");
    EXPECT_EQ(profile.maxThreads(), 30u);
    EXPECT_TRUE(profile.ScanCacheClientEnabled());
    EXPECT_FALSE(profile.setValue("a", "b"));
    EXPECT_EQ(profile.toString(), "");
}

TEST_F(ScanProfileTest, DumpListsBlocksWithFullPrefixes)
{
    // The key a.b.c shows how blocks nest: each level gets a header with its full prefix, so [a]
    // is printed although it holds no value of its own, then [a.b] with c = v.
    root.writeFile("/etc/veltra/d.profile", "EngineA.LibPath = /lib/a.so\nServer.Socket = /s\na.b.c = v\n");
    ScanProfile profile(shared(), "d");
    EXPECT_EQ(profile.toString(), "[EngineA]\nLibPath = /lib/a.so\n[Server]\nSocket = /s\n[a]\n[a.b]\nc = v\n");
}

TEST_F(ScanProfileTest, DumpListsOwnKeysFirstAndExpandsReferences)
{
    // Server.Socket is set in both layers and must be listed once, with the own value.
    writeShared("top = 1\nServer.Socket = /shared\nbase = /x\n");
    ScanProfile profile(shared(), "default");
    // Stored as written and expanded on output, with base found in the shared layer: ${base}/y
    // becomes /x/y.
    ASSERT_TRUE(profile.setValue("z", "${base}/y"));
    ASSERT_TRUE(profile.setValue("Server.Socket", "/own"));
    // Own keys come first, then those found only in the shared file, each group sorted by name:
    // Server and z, then base and top. Top-level values follow a block without a header, so z does
    // not belong to [Server].
    EXPECT_EQ(profile.toString(), "[Server]\nSocket = /own\nz = /x/y\nbase = /x\ntop = 1\n");
}

TEST_F(ScanProfileTest, EnginesFollowTheConfiguredSections)
{
    // One key under an engine's prefix is enough to list that engine, whatever the key. The common
    // block names no engine and adds nothing.
    writeShared("EngineB.LibPath = /b\ncommon.x = 1\n");
    ScanProfile profile(shared(), "default");
    EXPECT_EQ(profile.engines(), std::vector<Section>{ScanProfile::EngineB});
    ASSERT_TRUE(profile.setValue("EngineA.DBPath", "/a"));
    // The list keeps the order of the sections and not that of the changes: EngineA was set last
    // and still comes first.
    EXPECT_EQ(profile.engines(), (std::vector<Section>{ScanProfile::EngineA, ScanProfile::EngineB}));
}

TEST_F(ScanProfileTest, ViewSharesTheLayers)
{
    // Held by a SharedPtr because the view is constructed from one, and not from a plain
    // reference.
    Poco::SharedPtr<ScanProfile> original(new ScanProfile(shared(), "v"));
    ScanProfile view(original);
    ASSERT_TRUE(original->setValue("EngineA.ScanEMail", "0"));
    // The fallback passed here is 1, so the 0 can only come from the change made through the
    // original.
    EXPECT_EQ(view.getInt("EngineA.ScanEMail", 1), 0);
    EXPECT_EQ(view.Name(), "v");
    // Both hold the very same configuration object, not an equal copy, which is why a change
    // through either one is seen by the other.
    EXPECT_EQ(view.configuration().get(), original->configuration().get());
    EXPECT_THROW(ScanProfile(Poco::SharedPtr<ScanProfile>()), Poco::NullPointerException);
}

} // namespace

namespace {

// The settings read for every scan request follow every change, made through the
// profile or through a view of it, and the views read what the profile reads.
TEST_F(ScanProfileTest, SettingsReadForEveryRequestFollowChanges)
{
    writeShared("EngineA.ScanArchives = 1\nEngineA.MaxArchiveSize = 300\ncommon.Engines = all\n");
    Poco::SharedPtr<ScanProfile> profile(new ScanProfile(shared(), "w"));
    ScanProfile view(profile);
    const Section A = ScanProfile::EngineA;
    const Section B = ScanProfile::EngineB;
    // Joins all the settings into one line, so a single comparison covers each of them, including
    // those that must not change. The order is archives and size for A, the same for B, engines,
    // cache switch, queue size and skipable, then disinfect for A and B without a space between.
    auto read = [&](const ScanProfile& p) {
        return str(p.scanArchives(A)) + " " + str(p.maxArchiveSize(A)) + " " + str(p.scanArchives(B)) + " " +
               str(p.maxArchiveSize(B)) + " " + ScanProfile::sectionToString(p.usedEngine()) + " " +
               str(p.ScanCacheClientEnabled()) + " " + str(p.maxAcceptQSize()) + " " + str(p.skipable()) + " " +
               str(p.disinfect(A)) + str(p.disinfect(B));
    };
    // EngineB has no keys in the file, so its "true 0" are the defaults, while EngineA shows the
    // configured 300.
    EXPECT_EQ(read(*profile), "true 300 true 0 all true 100 true falsefalse");
    EXPECT_EQ(read(view), read(*profile));

    // The changes alternate between the profile and its view, so a value remembered by one object
    // and not renewed after a change through the other would show up as a difference.
    ASSERT_TRUE(profile->setValue("EngineA.ScanArchives", "0"));
    ASSERT_TRUE(view.setValue("common.MaxArchiveSize", "77"));
    ASSERT_TRUE(profile->setValue("common.Engines", "EngineB"));
    ASSERT_TRUE(view.setValue("ScanCacheClient.Enable", "false"));
    ASSERT_TRUE(profile->setValue("Server.MaxAcceptQueueSize", "9"));
    ASSERT_TRUE(view.setValue("common.Skipable", "false"));
    ASSERT_TRUE(profile->setValue("EngineB.Disinfect", "true"));
    // The common size of 77 reaches EngineB only, as EngineA keeps the 300 of its own section key.
    EXPECT_EQ(read(*profile), "false 300 true 77 EngineB false 9 false falsetrue");
    EXPECT_EQ(read(view), read(*profile));

    // Deletions cross over as well. The engines return to "all", which the shared file still
    // holds, while the queue size is in no file and returns to the default 100.
    view.deleteKey("common.Engines");
    profile->deleteKey("Server.MaxAcceptQueueSize");
    EXPECT_EQ(read(*profile), "false 300 true 77 all false 100 false falsetrue");
    EXPECT_EQ(read(view), read(*profile));

    // A malformed switch is reported at every read, also once it was read well before.
    ASSERT_TRUE(profile->setValue("ScanCacheClient.Enable", "perhaps"));
    EXPECT_THROW(view.ScanCacheClientEnabled(), Poco::SyntaxException);
    EXPECT_THROW(profile->ScanCacheClientEnabled(), Poco::SyntaxException);
    // The bad switch affects its own getter only; the other settings still read as before.
    EXPECT_EQ(profile->maxArchiveSize(B), 77u);
}

} // namespace
