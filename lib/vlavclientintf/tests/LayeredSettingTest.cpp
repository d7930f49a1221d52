/*
 * Checks how two settings tables act as one view, where a read takes the local value if that layer
 * has one, then the server's, then the caller's default, while writes land in the local layer.
 * Position 0 holds the server layer and position 1 the local one, and either may be null. The
 * helpers build both layers on one manual clock, so the stamp in the text form is a fixed number.
 * The last test swaps the local layer under running readers to show that a read sees one whole
 * layer or the other.
 */
#include "vlavclientintf/LayeredSetting.h"
#include "vlavclientintf/MapSetting.h"

#include "SettingsTestClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace VELTRA;
using VeltraSettingsTest::ManualClock;

namespace {

struct Layer {
    std::shared_ptr<MapSetting> server;
    std::shared_ptr<MapSetting> local;
    std::shared_ptr<LayeredSetting> view;
};

// Returns both layers beside the view, so that a test can fill or inspect one layer directly and
// compare it with what the view reports.
Layer layered(const ManualClock& clock)
{
    const std::vector<std::string> keys{"Enable", "Interval", "Name"};
    Layer l;
    l.server = std::make_shared<MapSetting>(keys, clock.fn());
    l.local = std::make_shared<MapSetting>(keys, clock.fn());
    l.view = std::make_shared<LayeredSetting>(l.server, l.local);
    return l;
}

// One row of the lookup table. The defaults passed to the reads are true and -1, so a row
// expecting false or another number proves that a layer's text decided.
struct Lookup {
    const char* name;
    const char* local;  // nullptr: not filled
    const char* server; // nullptr: not filled
    bool boolRead;      // getBool(key, true)
    int intRead;        // getInt32(key, -1)
};

void PrintTo(const Lookup& c, std::ostream* os) { *os << c.name; }

class LayeredLookup : public ::testing::TestWithParam<Lookup> {};

TEST_P(LayeredLookup, LocalOverServer)
{
    const auto& c = GetParam();
    ManualClock clock;
    auto l = layered(clock);
    if (c.local)
        l.local->setString("Enable", c.local);
    if (c.server)
        l.server->setString("Enable", c.server);
    EXPECT_EQ(l.view->getBool("Enable", true), c.boolRead);
    EXPECT_EQ(l.view->getInt32("Enable", -1), c.intRead);
    EXPECT_EQ(l.view->isFilled("Enable"), c.local || c.server);
}

// In filledLocalDecides the local "abc" is no number, so getInt32 gives the default -1 and does
// not fall through to the server's 5. The same text is not "TRUE", so getBool gives false although
// its default is true.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayeredLookup,
    ::testing::Values(Lookup{"localWins", "FALSE", "TRUE", false, -1},
                      Lookup{"serverWhenLocalEmpty", nullptr, "TRUE", true, -1},
                      Lookup{"defaultWhenNeither", nullptr, nullptr, true, -1},
                      // The filled layer decides even when it cannot convert its text.
                      Lookup{"filledLocalDecides", "abc", "5", false, -1},
                      Lookup{"serverNumber", nullptr, "5", false, 5}),
    [](const ::testing::TestParamInfo<Lookup>& info) { return info.param.name; });

TEST(LayeredSetting, WritesGoToTheLocalLayerOnly)
{
    ManualClock clock;
    auto l = layered(clock);
    l.server->setString("Name", "server");
    l.server->setInt32("Interval", 60);
    l.view->setString("Name", "local");
    EXPECT_EQ(l.view->getString("Name", ""), "local");
    EXPECT_EQ(l.server->getString("Name", ""), "server");
    // The local table has the key "Interval" but no value for it, so the read goes on to the
    // server's 60.
    EXPECT_EQ(l.view->getInt32("Interval", 0), 60);
    // The text form is the local layer's: no value that only the server holds.
    EXPECT_EQ(l.view->toString(), R"({"MAPSETTINGSUPDATETIMESTAMP":"1700000000","Name":"local"})");
    EXPECT_EQ(l.view->getFilledElemNames(), l.local->getFilledElemNames());
    // Never loaded from text, not even its own.
    EXPECT_FALSE(l.view->fromString(l.view->toString()));
    EXPECT_EQ(l.view->getSettingsCount(), 2u);
    EXPECT_EQ(l.view->getSettingByPos(0), l.server);
    EXPECT_EQ(l.view->getSettingByPos(1), l.local);
    EXPECT_EQ(l.view->getSettingByPos(2), nullptr);
    EXPECT_EQ(l.view->getSettingByPos(-1), nullptr);
    EXPECT_THROW(l.view->checkPresence("Name"), Poco::NotImplementedException);
}

TEST(LayeredSetting, MissingLayers)
{
    ManualClock clock;
    auto server = std::make_shared<MapSetting>(std::vector<std::string>{"Name"}, clock.fn());
    server->setString("Name", "server");
    LayeredSetting noLocal(server, nullptr);
    // Without a local layer a write is dropped silently and the server layer stays as it was.
    noLocal.setString("Name", "ignored");
    EXPECT_EQ(noLocal.getString("Name", ""), "server");
    EXPECT_EQ(noLocal.toString(), "");
    std::string out = "kept";
    // The overload with an output argument leaves the caller's string alone when there is no local
    // layer, whereas the returning form gives an empty text.
    noLocal.toString(out);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(noLocal.getFieldNames(), server->getFieldNames());

    LayeredSetting none(nullptr, nullptr);
    EXPECT_EQ(none.getKeyType("Name"), -1);
    EXPECT_EQ(none.getString("Name", "dflt"), "dflt");
    EXPECT_TRUE(none.getFieldNames().empty());
    EXPECT_FALSE(none.hasKey("Name"));
}

// Readers through the view while another thread swaps the local layer.
TEST(LayeredSetting, LayersReplacedWhileOthersRead)
{
    const std::vector<std::string> keys{"Name"};
    auto server = std::make_shared<MapSetting>(keys);
    server->setString("Name", "server");
    auto view = std::make_shared<LayeredSetting>(server, nullptr);

    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const std::string v = view->getString("Name", "");
                EXPECT_TRUE(v == "server" || v == "local") << v;
                view->toString();
            }
        });
    for (int i = 0; i < 500; ++i) {
        auto local = std::make_shared<MapSetting>(keys);
        // Even rounds install an empty layer, so until the write below a reader gets "server"; odd
        // rounds install one already filled. Both answers are therefore valid while the loop runs.
        if (i % 2)
            local->setString("Name", "local");
        view->setSettingByPos(local, 1);
        view->setString("Name", "local");
    }
    for (auto& th : readers)
        th.join();
    // The last round is 499, an odd one, and its write has finished, so the result is certain
    // here.
    EXPECT_EQ(view->getString("Name", ""), "local");
}

} // namespace
