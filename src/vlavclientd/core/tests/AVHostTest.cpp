#include "vlavclientd/AVHost.h"
#include "vlavclientd/ClientIds.h"

#include "testing/TempRoot.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

namespace {

// Shared by all recording modules and not locked, so they suit only tests that drive the host from
// a single thread.
std::vector<std::string> events;

// A module that records what the host does with it; `Tag` tells two modules of the
// same type apart.
template <unsigned int Id, char Tag>
class RecordingModule : public IClientModule {
public:
    void init(IHost*) override { events.push_back(name() + " init"); }
    void stop() override { events.push_back(name() + " stop"); }
    unsigned int get_type_id() override { return Id; }
    void settings_changed(unsigned int from, REASON_ENUM reason, void*) override
    {
        // The reason is written as its number: a notice from UICN with REASON_SETTINGS_STORED
        // gives "RPRTa notified by UICN 0".
        events.push_back(name() + " notified by " + VELTRA::FourCharText(from) + " " + std::to_string(reason));
    }
    static std::string name() { return VELTRA::FourCharText(Id) + Tag; }
};

using Report = RecordingModule<VELTRA::ModuleId::RPRT, 'a'>;
using Program = RecordingModule<VELTRA::ModuleId::PUPD, 'a'>;
using Signature = RecordingModule<VELTRA::ModuleId::SUPD, 'a'>;
using SignatureTwin = RecordingModule<VELTRA::ModuleId::SUPD, 'b'>;
using OnAccess = RecordingModule<VELTRA::ModuleId::SCOA, 'a'>;

class AVHostTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
    // As a fixture member it is built before the test body creates its host and outlives that
    // host.
    VeltraTesting::TempRoot root;
};

TEST_F(AVHostTest, ModulesStartInRegistrationOrderAndStopInReverse)
{
    AVHost host({&module_factory<Report>, &module_factory<Program>, &module_factory<Signature>,
                 &module_factory<OnAccess>},
                nullptr);
    // The scheduler is available only between InitModules and stop; the same call is expected to
    // throw again after the stop below.
    EXPECT_THROW(host.GlobalScheduler(), std::invalid_argument);
    ASSERT_TRUE(host.InitModules());
    EXPECT_NE(host.GlobalScheduler(), nullptr);
    std::vector<std::shared_ptr<IClientModule>> all;
    EXPECT_EQ(host.getAllModules(all), 4u);
    EXPECT_TRUE(Poco::File(root("/usr/local/share/ScanReport.db")).exists());
    EXPECT_TRUE(Poco::File(root("/private/var/veltra/qpath")).isDirectory());
    host.start();
    host.stop();
    // Neither start nor anything else between the inits and the stops may add an entry, since the
    // whole list is compared.
    EXPECT_EQ(events, (std::vector<std::string>{"RPRTa init", "PUPDa init", "SUPDa init", "SCOAa init",
                                                "SCOAa stop", "SUPDa stop", "PUPDa stop", "RPRTa stop"}));
    EXPECT_THROW(host.GlobalScheduler(), std::invalid_argument);
    EXPECT_EQ(host.get_module_from_id(VELTRA::ModuleId::RPRT), nullptr);
    EXPECT_THROW(host.GlobalTaskManager(), Poco::NotImplementedException);
}

struct NoticeCase {
    const char* name;
    unsigned int from;
    // Zero means no addressee: the notice goes to every module whose type differs from the
    // sender's.
    unsigned int to;
    std::vector<std::string> received;
};

TEST_F(AVHostTest, NoticesReachTheAddresseeOrEveryoneButTheSender)
{
    const unsigned int UICN = VELTRA::ModuleId::UICN, SUPD = VELTRA::ModuleId::SUPD,
                       SCOA = VELTRA::ModuleId::SCOA, RPRT = VELTRA::ModuleId::RPRT;
    // Senders are matched by type id, not by instance: with SUPD as sender both SUPDa and SUPDb
    // are skipped, while SUPD addressing SUPD reaches SUPDa, the first registered.
    const NoticeCase cases[] = {
        {"a sender that is no module reaches all", UICN, 0,
         {"RPRTa notified by UICN 0", "SUPDa notified by UICN 0", "SUPDb notified by UICN 0",
          "SCOAa notified by UICN 0"}},
        {"a module skips only modules of its own type", SUPD, 0,
         {"RPRTa notified by SUPD 0", "SCOAa notified by SUPD 0"}},
        {"an addressee gets it alone", UICN, SCOA, {"SCOAa notified by UICN 0"}},
        {"a module may address itself; the first of a type only", SUPD, SUPD, {"SUPDa notified by SUPD 0"}},
        {"an unknown addressee gets nothing", UICN, VELTRA::FourCharId("XXXX"), {}},
        {"the report module too", SCOA, RPRT, {"RPRTa notified by SCOA 0"}},
    };
    AVHost host({&module_factory<Report>, &module_factory<Signature>, &module_factory<SignatureTwin>,
                 &module_factory<OnAccess>},
                nullptr);
    host.InitModules();
    for (const auto& c : cases) {
        // Also drops the init entries left by InitModules before the first case.
        events.clear();
        // True is expected even for the unknown addressee, where no module receives anything.
        EXPECT_TRUE(host.notify_modules(c.from, c.to, REASON_SETTINGS_STORED, nullptr));
        EXPECT_EQ(events, c.received) << c.name;
    }
    auto first = host.get_module_from_id(SUPD);
    ASSERT_NE(first, nullptr);
    events.clear();
    // Both twins report the same type id, so init is called again just to make the found module
    // record its tag.
    first->init(&host);
    EXPECT_EQ(events, std::vector<std::string>{"SUPDa init"});
    EXPECT_EQ(host.get_module_from_id(VELTRA::FourCharId("XXXX")), nullptr);
    host.stop();
}

TEST(AVHostVersion, VersionCarriesThePackageVersionAndBuildDate)
{
    const std::string version = AVHost::version();
    EXPECT_EQ(version.rfind("15.5.1553 (", 0), 0u) << version;
    // Only the length of the date part is checked, so the test holds for any build day.
    EXPECT_EQ(version.size(), std::string("15.5.1553 (2026.01.01)").size()) << version;
}

} // namespace

namespace {

// Counts the notices it gets; its init lets other threads run while the host is still
// adding modules to its lists.
class CountingModule : public IClientModule {
public:
    void init(IHost*) override { std::this_thread::yield(); }
    void stop() override {}
    unsigned int get_type_id() override { return VELTRA::ModuleId::SCOS; }
    void settings_changed(unsigned int, REASON_ENUM, void*) override { ++notices; }
    // Atomic because notices are delivered on the commands thread.
    static inline std::atomic<int> notices{0};
};

} // namespace

TEST_F(AVHostTest, ModulesCanBeNotifiedAndLookedUpWhileLaterOnesAreStillInitialised)
{
    // The command socket opens with the first module, so commands arrive while the host
    // is still growing its module lists.
    std::vector<module_factory_fn> factories(200, &module_factory<CountingModule>);
    AVHost host(factories, nullptr);
    std::atomic<bool> done{false};
    std::thread commands([&] {
        while (!done.load()) {
            // RPRT differs from the modules' own type, so none is skipped as the sender.
            host.notify_modules(VELTRA::ModuleId::RPRT, 0, static_cast<REASON_ENUM>(0), nullptr);
            host.get_module_from_id(VELTRA::ModuleId::SCOS);
        }
    });
    ASSERT_TRUE(host.InitModules());
    done = true;
    // The thread uses the host by reference, so it must end before the host is stopped and
    // destroyed; done has to be set first or this join would never return.
    commands.join();
    std::vector<std::shared_ptr<IClientModule>> all;
    EXPECT_EQ(host.getAllModules(all), 200u);
    host.stop();
}
