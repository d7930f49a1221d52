// The order in which queued requests start once every command slot is taken.
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientd/SocketDispatcher.h"

#include "testing/TempRoot.h"
#include "vlavcommon/FastBase64.h"
#include "vlsocket/ServerSocket.h"

#include <Poco/Net/Socket.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>

using namespace VELTRA;

namespace {

constexpr auto Deadline = std::chrono::seconds(20);

// A host that holds every settings-change notice until the test opens the gate, and
// lets a command task be made only against a permit, so the test decides when the
// dispatcher may start the next task.
class GatedHost : public IHost {
public:
    GatedHost(std::shared_ptr<ISettingsManager> settings, int permits) : m_settings(std::move(settings)), m_permits(permits)
    {
    }
    std::shared_ptr<ISettingsManager> get_settings_manager() override
    {
        // Command tasks are made on the dispatcher thread, one by one, in start order.
        if (!m_permits.try_acquire_for(Deadline))
            ADD_FAILURE() << "no permit";
        return m_settings;
    }
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int) override { return {}; }
    bool notify_modules(unsigned int, unsigned int, REASON_ENUM, void*) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
        m_changed.wait_for(lock, Deadline, [this] { return m_open; });
        return true;
    }
    Poco::TaskManager& GlobalTaskManager() override { throw Poco::NotImplementedException(); }
    Poco::ThreadPool& GlobalThreadPool() override { return Poco::ThreadPool::defaultPool(); }
    std::size_t getAllModules(std::vector<std::shared_ptr<IClientModule>>&) override { return 0; }

    bool WaitHeld(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, Deadline, [&] { return m_held >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Permit() { m_permits.release(); }

private:
    std::shared_ptr<ISettingsManager> m_settings;
    std::counting_semaphore<64> m_permits;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_open = false;
};

TEST(DispatchOrder, WithEverySlotTakenSettingsStartBeforeJobsAndJobsBeforeReports)
{
    VeltraTesting::TempRoot root;
    auto settings = std::make_shared<SettingsManager>(3600 * 1000);
    settings->Init();
    const int slots = SocketDispatcher::MaxCommandTasks;
    GatedHost host(settings, slots + 1);
    ServerSocket server;
    const std::string path = root("/var/run/veltra/order.sock");
    ASSERT_EQ(server.Bind(path, true), 0);
    ASSERT_EQ(server.Listen(64), 0);
    std::vector<std::shared_ptr<Socket>> clients;
    auto dispatch = [&](SocketDispatcher& dispatcher, const std::string& request) {
        auto client = std::make_shared<Socket>();
        EXPECT_EQ(client->Connect(path), 0);
        EXPECT_GT(client->Send(request), 0);
        dispatcher.DispatchRequest(server.Accept());
        clients.push_back(client);
        return client;
    };
    const std::string profile = "SOACONFIG\n" + FastBase64::Encode("{\"ProfileID\":\"SOA\"}");
    {
        SocketDispatcher dispatcher(&host);
        for (int i = 0; i < slots; ++i)
            dispatch(dispatcher, profile);
        ASSERT_TRUE(host.WaitHeld(slots)); // every slot is taken
        dispatch(dispatcher, profile);     // waits for a slot
        // Arrival order: report, job, settings.
        auto report = dispatch(dispatcher, "REPORT\nr");
        auto job = dispatch(dispatcher, "JOBTASK\nj");
        auto read = dispatch(dispatcher, "GETSODCONFIG\n");
        // Requests are read on the reader's thread: all of them are queued before a slot
        // comes free.
        const auto readBy = std::chrono::steady_clock::now() + Deadline;
        while (dispatcher.RequestsBeingRead() > 0 && std::chrono::steady_clock::now() < readBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(dispatcher.RequestsBeingRead(), 0u);
        host.Open();

        // Each permit lets exactly one more task be made; the one that ran is the one
        // whose connection has something to read (a reply or its end).
        const std::shared_ptr<Socket> expected[] = {read, job, report};
        for (const auto& next : expected) {
            host.Permit();
            ASSERT_TRUE(next->Poll(Poco::Timespan(20, 0), Poco::Net::Socket::SELECT_READ));
            // The requests behind it have not started.
            for (auto it = std::find(std::begin(expected), std::end(expected), next) + 1; it != std::end(expected);
                 ++it)
                EXPECT_FALSE((*it)->Poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ));
        }
        std::string reply;
        ASSERT_GT(read->Read(reply), 0);
        EXPECT_EQ(reply, settings->toString(FourCharId("CSOD")));
        for (int i = 0; i < 64; ++i)
            host.Permit(); // nothing else waits; the dispatcher may end
    }
    settings->Stop();
}

} // namespace
