// The update words run as command tasks on a real connection, against update modules
// that record what they were asked.
#include "vlavclientdtest/BareHost.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/CommandTask.h"
#include "vlavclientd/IUpdateModule.h"
#include "vlavclientd/SettingsManager.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlsocket/ServerSocket.h"

#include <gtest/gtest.h>

#include <map>

using namespace VELTRA;

namespace {

// A client module that is no update module.
class PlainModule : public IClientModule {
public:
    explicit PlainModule(unsigned int id) : m_id(id) {}
    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return m_id; }
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}

private:
    unsigned int m_id;
};

// The host hands modules out as IClientModule, so the IUpdateModule side is reached only by a cast
// across the two bases. That cast succeeds here and gives null for a PlainModule.
class RecordingUpdateModule : public PlainModule, public IUpdateModule {
public:
    using PlainModule::PlainModule;
    bool IsUpdateAvailable() override { return true; }
    bool Update(TriggerType trigger) override
    {
        // Each call appends, so a repeated or wrongly triggered update shows up in the comparison
        // with the case's list.
        triggers.push_back(trigger);
        return true;
    }
    std::vector<int> triggers;
};

// Serves exactly the modules a case registers; an id that was not registered gives null, which is
// how Modules::None is played.
class UpdateHost : public BareHost {
public:
    using BareHost::BareHost;
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int id) override
    {
        auto it = modules.find(id);
        return it == modules.end() ? nullptr : it->second;
    }
    std::map<unsigned int, std::shared_ptr<IClientModule>> modules;
};

enum class Modules { None, Plain, Updating };

struct Case {
    const char* name;
    VLAVCLIENTCOMMAND_ENUM command;
    bool settings; // the daemon's settings groups are there
    Modules modules;
    std::vector<int> sigTriggers; // what the signature-update module was asked
    std::vector<int> pgmTriggers; // what the program-update module was asked
    const char* logged;           // the handler's one message, or null for silence
};

class UpdateCommandsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // Created before the assertions below: when one of them fails the test body is skipped,
        // but TearDown still runs and calls Stop through this pointer.
        settings = std::make_shared<SettingsManager>(3600 * 1000);
        settings->Init();
        ASSERT_EQ(server.Bind(path, true), 0);
        ASSERT_EQ(server.Listen(8), 0);
    }
    void TearDown() override { settings->Stop(); }

    // Runs one command from this (root) process; the reply, or "no reply".
    std::string Run(UpdateHost& host, VLAVCLIENTCOMMAND_ENUM command)
    {
        auto client = std::make_shared<Socket>();
        // Connecting before Accept on the same thread does not block, because the listening socket
        // queues the connection.
        EXPECT_EQ(client->Connect(path), 0);
        auto accepted = server.Accept();
        CommandTask task(accepted, "", command, &host);
        // Gives up this function's own hold on the server end, so that it does not keep the
        // connection open while the client waits for an answer.
        accepted.reset();
        task.runTask();
        std::string reply;
        client->SetReceiveTimeout(Poco::Timespan(20, 0));
        // A read that returns zero or less counts as silence, whether the peer closed or the 20
        // seconds ran out.
        return client->Read(reply) > 0 ? reply : "no reply";
    }

    // Must stay declared before path, whose initialiser uses it; members are initialised in
    // declaration order.
    VeltraTesting::TempRoot root;
    std::string path = root("/var/run/veltra/test.sock");
    ServerSocket server;
    std::shared_ptr<SettingsManager> settings;
};

TEST_P(UpdateCommandsTest, TheWordReachesItsUpdateModuleWithItsTrigger)
{
    const Case& c = GetParam();
    UpdateHost host(c.settings ? settings : nullptr);
    // Both recorders exist in every case, registered or not, so the trigger checks below hold for
    // the None and Plain cases too, where the lists must stay empty.
    auto sig = std::make_shared<RecordingUpdateModule>(ModuleId::SUPD);
    auto pgm = std::make_shared<RecordingUpdateModule>(ModuleId::PUPD);
    if (c.modules == Modules::Updating) {
        host.modules[ModuleId::SUPD] = sig;
        host.modules[ModuleId::PUPD] = pgm;
    } else if (c.modules == Modules::Plain) {
        host.modules[ModuleId::SUPD] = std::make_shared<PlainModule>(ModuleId::SUPD);
        host.modules[ModuleId::PUPD] = std::make_shared<PlainModule>(ModuleId::PUPD);
    }
    // Has to be in place before Run, as the handler logs while the task runs.
    VeltraTesting::LogCapture log("AVClient.Core.CommandTask");
    EXPECT_EQ(Run(host, c.command), "no reply");
    EXPECT_EQ(sig->triggers, c.sigTriggers);
    EXPECT_EQ(pgm->triggers, c.pgmTriggers);
    if (c.logged) {
        EXPECT_TRUE(log.contains(c.logged)) << ::testing::PrintToString(log.texts());
    } else {
        EXPECT_EQ(log.count(), 0u) << ::testing::PrintToString(log.texts());
    }
}

// In the first row, CMD_SIGUPDATE must call the signature module once with trigger 1 and leave the
// program module alone. CMD_SIGUPDATEHQS passes 2 instead. Without settings both signature words
// reach no module, while CMD_PGMUPDATE still does; only CMD_SIGUPDATE logs its failures.
const Case Cases[] = {
    {"SigUpdate", CMD_SIGUPDATE, true, Modules::Updating, {1}, {}, nullptr},
    {"SigUpdateWithoutSettings", CMD_SIGUPDATE, false, Modules::Updating, {}, {}, "signature setting is not available."},
    {"SigUpdateWithoutModule", CMD_SIGUPDATE, true, Modules::None, {}, {}, "signature setting is not available"},
    {"SigUpdateOfNoUpdateModule", CMD_SIGUPDATE, true, Modules::Plain, {}, {}, "update setting is not available"},
    {"SigUpdateHQS", CMD_SIGUPDATEHQS, true, Modules::Updating, {2}, {}, nullptr},
    {"SigUpdateHQSWithoutSettings", CMD_SIGUPDATEHQS, false, Modules::Updating, {}, {}, nullptr},
    {"SigUpdateHQSWithoutModule", CMD_SIGUPDATEHQS, true, Modules::None, {}, {}, nullptr},
    {"SigUpdateHQSOfNoUpdateModule", CMD_SIGUPDATEHQS, true, Modules::Plain, {}, {}, nullptr},
    {"PgmUpdate", CMD_PGMUPDATE, true, Modules::Updating, {}, {1}, nullptr},
    {"PgmUpdateWithoutSettings", CMD_PGMUPDATE, false, Modules::Updating, {}, {1}, nullptr},
    {"PgmUpdateWithoutModule", CMD_PGMUPDATE, true, Modules::None, {}, {}, nullptr},
    {"PgmUpdateOfNoUpdateModule", CMD_PGMUPDATE, true, Modules::Plain, {}, {}, nullptr},
};

// The case name becomes the end of the test's name, as in ".../SigUpdate", so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Words, UpdateCommandsTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
