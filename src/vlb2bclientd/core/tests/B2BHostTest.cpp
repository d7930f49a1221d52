// The agent's host: creation, initialisation and stop order, look-up and notices.
#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/IB2BModule.h"
#include "vlb2bclientd/SettingsManager.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <mutex>
#include <string>
#include <vector>

using namespace B2B;

namespace {

// What the fake modules did, in order: "init RPRT", "stop HQSC", "RPRT<-AVCC:6", ...
std::mutex g_lock;
// Entries are appended through Record() and read through Events(), both of which hold g_lock; the
// tests clear the list directly, between calls into the host.
std::vector<std::string> g_events;
// A notice the module of this id sends to every module during its own init.
unsigned int g_notifyDuringInit = 0;
// The module of this id throws from its init.
unsigned int g_throwInInit = 0;

void Record(const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.push_back(event);
}

// Returns a copy made under the lock, so a test compares a fixed snapshot.
std::vector<std::string> Events()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_events;
}

// The id is a template argument, so each fake is a type of its own and module_factory can be
// instantiated for it.
template <unsigned int Id>
class FakeModule : public IClientModule, public IB2BModule {
public:
    void init(IHost* host) override
    {
        // Throws before Record(), so a module that refuses to start leaves no "init" entry. The
        // reset value 0 matches none of the four registered ids.
        if (Id == g_throwInInit)
            throw Poco::IllegalStateException("module refuses to start");
        Record("init " + VELTRA::FourCharText(Id));
        // Runs after the module's own entry is recorded, so the resulting notices follow it in the
        // list. Receiver 0 addresses the modules in general instead of one id.
        if (Id == g_notifyDuringInit)
            host->notify_modules(Id, 0, REASON_SYNC_REQUEST, nullptr);
    }
    void stop() override { Record("stop " + VELTRA::FourCharText(Id)); }
    unsigned int get_type_id() override { return Id; }
    void settings_changed(unsigned int from, REASON_ENUM reason, void*) override
    {
        // Receiver first, then sender, then the reason as a number: PUPD telling HQSC about
        // REASON_SYNC_REQUEST gives "HQSC<-PUPD:1".
        Record(VELTRA::FourCharText(Id) + "<-" + VELTRA::FourCharText(from) + ":" + std::to_string(reason));
    }
    bool sync_setting() override { return true; }
    bool update_setting(const ConfRespMsg&) override { return true; }
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }
};

class HostTest : public ::testing::Test {
protected:
    // The globals outlive a single test while the fixture is built anew for each, so they are
    // reset here. An id left in g_throwInInit would make the next test's InitModules() throw.
    HostTest()
    {
        g_events.clear();
        g_notifyDuringInit = 0;
        g_throwInInit = 0;
    }

    // The order of this list is the one the expected event lists rely on. The host is built but
    // not initialised, so a test can still set the globals that steer init.
    std::unique_ptr<B2BHost> MakeHost()
    {
        return std::make_unique<B2BHost>(
            std::vector<module_factory_fn>{&module_factory<FakeModule<ModuleId::RPRT>>,
                                           &module_factory<FakeModule<ModuleId::AVCC>>,
                                           &module_factory<FakeModule<ModuleId::HQSC>>,
                                           &module_factory<FakeModule<ModuleId::SMB>>},
            std::make_shared<SettingsManager>());
    }

    VeltraTesting::TempRoot root;
};

TEST_F(HostTest, ModulesStartAndStopInRegistrationOrder)
{
    VeltraTesting::LogCapture log("B2BHost");
    auto host = MakeHost();
    ASSERT_TRUE(host->InitModules());
    host->start();
    // start() is expected to raise the pool above PoolMaxThreads by exactly StartCapacityIncrease.
    EXPECT_EQ(host->GlobalThreadPool().capacity(), B2BHost::PoolMaxThreads + B2BHost::StartCapacityIncrease);
    host->stop();
    // Stopping runs in the same order as starting, not in reverse. Ids print as four characters,
    // hence the blank in "SMB ".
    EXPECT_EQ(Events(), (std::vector<std::string>{"init RPRT", "init AVCC", "init HQSC", "init SMB ", "stop RPRT",
                                                  "stop AVCC", "stop HQSC", "stop SMB "}));
    EXPECT_TRUE(log.contains("4 modules registered"));
    EXPECT_TRUE(log.contains("Registered module module: SMB "));
    EXPECT_TRUE(log.containsPart("Running: "));
    EXPECT_TRUE(log.contains("B2BHost::stop() start"));
    EXPECT_TRUE(log.contains("B2BHost::stop() stop"));
    std::vector<std::shared_ptr<IClientModule>> modules;
    // After stop() the host no longer hands out modules.
    EXPECT_EQ(host->getAllModules(modules), 0u);
}

TEST_F(HostTest, ModulesFindAndNotifyOneAnother)
{
    auto host = MakeHost();
    host->InitModules();
    ASSERT_TRUE(host->get_settings_manager());
    EXPECT_EQ(host->get_module_from_id(ModuleId::HQSC)->get_type_id(), ModuleId::HQSC);
    EXPECT_FALSE(host->get_module_from_id(ModuleId::SQID));
    std::vector<std::shared_ptr<IClientModule>> modules;
    EXPECT_EQ(host->getAllModules(modules), 4u);
    // The second call appends to the vector instead of replacing its content: it again returns 4,
    // the number added, and the vector grows to 8.
    EXPECT_EQ(host->getAllModules(modules), 4u);
    EXPECT_EQ(modules.size(), 8u);

    // Drops the four init entries so that the comparison below sees notices alone.
    g_events.clear();
    EXPECT_TRUE(host->notify_modules(ModuleId::PUPD, ModuleId::HQSC, REASON_SYNC_REQUEST, nullptr));
    EXPECT_TRUE(host->notify_modules(ModuleId::AVCC, 0, REASON_SERVER_CHANGED, nullptr));
    // SQID is not registered. The call still returns true and adds no entry.
    EXPECT_TRUE(host->notify_modules(ModuleId::AVCC, ModuleId::SQID, REASON_ACTIVATION, nullptr));
    // The first notice reaches one module, the second the three others: AVCC as sender is left out
    // of its own broadcast.
    EXPECT_EQ(Events(), (std::vector<std::string>{"HQSC<-PUPD:1", "RPRT<-AVCC:6", "HQSC<-AVCC:6", "SMB <-AVCC:6"}));
    // The connection of HQSC through the host (here empty: the fake has none).
    VeltraTesting::LogCapture log("test");
    EXPECT_FALSE(HqsConnection(host.get(), Poco::Logger::get("test")));
    // A registered module without a connection yields an empty result silently; the message
    // appears once stop() has removed the module itself.
    EXPECT_FALSE(log.containsPart("MID_HQS_CONNECTOR"));
    host->stop();
    EXPECT_FALSE(HqsConnection(host.get(), Poco::Logger::get("test")));
    EXPECT_TRUE(log.containsPart("MID_HQS_CONNECTOR"));
}

TEST_F(HostTest, NoticeDuringInitReachesOnlyModulesAlreadyInitialised)
{
    g_notifyDuringInit = ModuleId::HQSC;
    auto host = MakeHost();
    host->InitModules();
    // SMB is registered after HQSC and not yet initialised when the notice goes out, so it gets
    // none, and HQSC does not receive its own.
    EXPECT_EQ(Events(), (std::vector<std::string>{"init RPRT", "init AVCC", "init HQSC", "RPRT<-HQSC:1",
                                                  "AVCC<-HQSC:1", "init SMB "}));
}

TEST_F(HostTest, FailedInitLeavesTheEarlierModulesToStop)
{
    g_throwInInit = ModuleId::HQSC;
    auto host = MakeHost();
    EXPECT_THROW(host->InitModules(), Poco::IllegalStateException);
    host->stop();
    // Only modules whose init returned are stopped: HQSC threw, and SMB was never reached.
    EXPECT_EQ(Events(), (std::vector<std::string>{"init RPRT", "init AVCC", "stop RPRT", "stop AVCC"}));
}

} // namespace
