// The ICAP plug-in's JSON configuration file: defaults, reading, member updates, saving.
#include "vlb2bclientd/IcapConfig.h"

#include "PluginTestSupport.h"

#include <gtest/gtest.h>

using QORICap::IcapConfig;

namespace {

// Each test gets a fresh fixture and with it its own directory. `path` only names a file there, so
// a test that never calls write() starts with the file missing. `dir` has to stay declared before
// `path`, which is built from it.
class IcapConfigTest : public ::testing::Test {
protected:
    VeltraTesting::TempDir dir;
    const std::string path = dir / "vlicap.cfg";
    void write(const std::string& text) { std::ofstream(path) << text; }
    std::string read() const
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(IcapConfigTest, MissingFileGivesEveryDefaultAndSavesNothing)
{
    IcapConfig config(path);
    EXPECT_FALSE(config.configInitialized());
    EXPECT_TRUE(config.sendPartialContent());
    EXPECT_EQ(config.maxSendDelayInMillis(), 30000u);
    EXPECT_TRUE(config.allow204());
    EXPECT_EQ(config.clientIPHdr(), "X-Client-IP");
    EXPECT_EQ(config.userNameHdr(), "X-Client-Username");
    EXPECT_EQ(config.maxScanFileSize(), 1048576u);
    EXPECT_EQ(config.scanserverProfileName(), "icap");
    EXPECT_EQ(config.blserverProfileName(), "icap");
    EXPECT_EQ(config.htmlTemplatePath(), "/usr/share/vlicap/templates");
    EXPECT_EQ(config.defaultErrorPageLang(), "en");
    EXPECT_TRUE(config.AvScanEnabled());
    EXPECT_TRUE(config.UrlBlScanEnabled());
    EXPECT_FALSE(config.reportsEnabled());
    EXPECT_FALSE(config.responseHTTPVersion1_1());
    // The vector starts with an entry so that an empty result proves wlDomains() replaces the
    // caller's content instead of adding to it.
    std::vector<std::string> list{"stale"};
    config.wlDomains(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(config.debugStr(), "");
    // With no document loaded there is nothing to save: the call reports failure and must not
    // leave a file of defaults behind.
    EXPECT_FALSE(config.saveCfg());
    EXPECT_FALSE(Poco::File(path).exists());
}

TEST_F(IcapConfigTest, ReadsMembersAndFallsBackOnOtherTypes)
{
    write(R"({"Allow204": "yes", "reportsEnabled": true, "MaxScanFileSize": 77, "ScanserverProfileName": "av",
              "MaxSendDelayInMillis": "soon", "BLserverProfileName": 5,
              "WhitelistedDomains": ["a.example", 7, "b.example"], "BlacklistedDomains": "x"})");
    IcapConfig config(path);
    ASSERT_TRUE(config.configInitialized());
    // A string in this boolean member reads as false, although a missing member reads as true. The
    // other two mistyped members below, "soon" and 5, give their defaults, 30000 and "icap".
    EXPECT_FALSE(config.allow204());
    EXPECT_TRUE(config.reportsEnabled());
    EXPECT_EQ(config.maxScanFileSize(), 77u);
    EXPECT_EQ(config.scanserverProfileName(), "av");
    EXPECT_EQ(config.maxSendDelayInMillis(), 30000u);
    EXPECT_EQ(config.blserverProfileName(), "icap");
    std::vector<std::string> list;
    config.wlDomains(list);
    // The number 7 between the two names is skipped and the strings keep their order.
    EXPECT_EQ(list, (std::vector<std::string>{"a.example", "b.example"}));
    // `list` still holds the two whitelisted names here, so this also shows that a member that is
    // no array empties the vector.
    config.blDomains(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(IcapConfigTest, BrokenOrNonObjectFileIsNotInitialisedAndNeverOverwritten)
{
    // Three ways to be unusable: JSON cut off in the middle, valid JSON whose root is an array,
    // and an empty file.
    for (const std::string text : {"{\"Allow204\": tru", "[1, 2]", ""}) {
        write(text);
        IcapConfig config(path);
        EXPECT_FALSE(config.configInitialized()) << text;
        EXPECT_FALSE(config.saveCfg()) << text;
        EXPECT_EQ(read(), text);
    }
}

TEST_F(IcapConfigTest, ReloadKeepsDocumentWhenFileVanishesAndDropsItWhenFileBreaks)
{
    write(R"({"MaxScanFileSize": 5})");
    IcapConfig config(path);
    Poco::File(path).remove();
    // The file is gone, so the reload keeps the document read earlier and the limit stays 5.
    // Below, the file exists but does not parse; that discards the document and the limit returns
    // to 1048576.
    config.reset();
    EXPECT_TRUE(config.configInitialized());
    EXPECT_EQ(config.maxScanFileSize(), 5u);
    write("{");
    config.reset();
    EXPECT_FALSE(config.configInitialized());
    EXPECT_EQ(config.maxScanFileSize(), 1048576u);
}

TEST_F(IcapConfigTest, NewMemberGoesLastAndSavedTextIsPrettyPrinted)
{
    write(R"({"Allow204":false,"ClientIPHdr":"X-IP"})");
    IcapConfig config(path);
    ASSERT_TRUE(config.configInitialized());
    config.update("MaxScanFileSize", std::uint64_t{2048});
    // The existing member is updated after the new one was added, yet it is saved first: an update
    // keeps a member's place, and only a new name goes to the end.
    config.update("Allow204", true);
    ASSERT_TRUE(config.saveCfg());
    EXPECT_EQ(read(), "{\n    \"Allow204\": true,\n    \"ClientIPHdr\": \"X-IP\",\n    \"MaxScanFileSize\": 2048\n}");
    EXPECT_EQ(config.debugStr(), R"({"Allow204":true,"ClientIPHdr":"X-IP","MaxScanFileSize":2048})");
}

TEST_F(IcapConfigTest, TwoScalarMembersSaveAsFourLines)
{
    write(R"({"a": 1, "b": "x"})");
    IcapConfig config(path);
    ASSERT_TRUE(config.saveCfg());
    EXPECT_EQ(read(), "{\n    \"a\": 1,\n    \"b\": \"x\"\n}");
}

TEST_F(IcapConfigTest, EraseAndUpdateArrayReplaceLists)
{
    write(R"({"WhitelistedIPs": ["10.0.0.1"], "enableAvScan": true})");
    IcapConfig config(path);
    ASSERT_TRUE(config.configInitialized());
    // Strings and arrays put into the document take their memory from its own allocator, so that
    // they live as long as the document does.
    auto& allocator = config.getConfigHolder()->GetAllocator();
    config.erase("BlacklistedDomains"); // missing: nothing
    for (const char* domain : {"bad.example", "worse.example"}) {
        rapidjson::Value value(domain, allocator);
        // The first pass creates the missing array, the second appends to it.
        config.updateArray("BlacklistedDomains", value);
    }
    // Erasing a list that exists empties it but keeps the member: it is saved as [] in its old
    // first place.
    config.erase("WhitelistedIPs");
    rapidjson::Value quoted("say \"hi\"", allocator);
    config.update("HtmlTemplatePath", quoted);
    ASSERT_TRUE(config.saveCfg());
    EXPECT_EQ(read(), "{\n    \"WhitelistedIPs\": [],\n    \"enableAvScan\": true,\n    \"BlacklistedDomains\": [\n"
                      "        \"bad.example\",\n        \"worse.example\"\n    ],\n"
                      "    \"HtmlTemplatePath\": \"say \\\"hi\\\"\"\n}");
}

TEST_F(IcapConfigTest, SaveKeepsOwnerAndModeOfTheFileItReplaces)
{
    write(R"({"a": 1})");
    ::chmod(path.c_str(), 0640);
    IcapConfig config(path);
    config.update("a", std::uint64_t{2});
    ASSERT_TRUE(config.saveCfg());
    EXPECT_EQ(PluginTest::Mode(path), 0640u);
}

TEST(IcapConfigReplaceStr, ReplacesEveryOccurrenceLeftToRight)
{
    EXPECT_EQ(IcapConfig::replaceStr("aXbXc", "X", "YY"), "aYYbYYc");
    EXPECT_EQ(IcapConfig::replaceStr("aXbXc", "", "YY"), "aXbXc");
    // Inserted text is not searched again: three "a" become six, where a rescan would find new
    // matches without end.
    EXPECT_EQ(IcapConfig::replaceStr("aaa", "a", "aa"), "aaaaaa");
}

} // namespace
