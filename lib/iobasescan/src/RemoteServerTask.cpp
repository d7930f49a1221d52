#include "iobasescan/RemoteServerTask.h"

#include "remotescankey/ClientKeyMap.h"
#include "remotescankey/RemoteScanKeyFile.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Thread.h>

#include <openssl/crypto.h>

namespace VELTRA {

const std::string RemoteServerTask::DefaultAddress = "0.0.0.0:4000";
const std::string RemoteServerTask::PassPhraseKey = "RemoteServer.ClientKeyPassword";

void RemoteServerTaskPollRunnable::run()
{
    while (m_running) {
        std::vector<SocketPool::SocketPtr> ready;
        m_pool.Poll(ready);
        for (auto& socket : ready)
            m_owner->dispatch(socket);
        Poco::Thread::sleep(m_owner->poolPeriodMs());
    }
}

void RemoteServerTaskCleanRunnable::run()
{
    while (m_running) {
        m_pool.CleanTerminatedSocket();
        Poco::Thread::sleep(m_owner->poolPeriodMs());
    }
}

RemoteServerTask::RemoteServerTask(Dispatch dispatch)
    : RemoteServerTask(std::move(dispatch), Options{})
{
}

RemoteServerTask::RemoteServerTask(Dispatch dispatch, Options options)
    : Poco::Task("RemoteServerTask")
    , m_dispatch(std::move(dispatch))
    , m_options(std::move(options))
    , m_logger(Poco::Logger::get("vlavserver.RemoteServerTask"))
{
}

RemoteServerTask::~RemoteServerTask() = default;

void RemoteServerTask::dispatch(std::shared_ptr<Socket> socket)
{
    if (m_dispatch)
        m_dispatch(std::move(socket));
    else
        socket->SetStatus(Socket::SOCKET_CLOSED);
}

std::string RemoteServerTask::ListeningAddress()
{
    std::lock_guard<std::mutex> lock(m_addressLock);
    return m_listening;
}

std::string RemoteServerTask::IncrementPort(std::string addressAndPort)
{
    const size_t colon = addressAndPort.find(':');
    const std::string host = addressAndPort.substr(0, colon);
    unsigned long port = 0;
    if (colon != std::string::npos) {
        const std::string text = addressAndPort.substr(colon + 1);
        size_t i = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && port < 100000000UL)
            port = port * 10 + static_cast<unsigned long>(text[i++] - '0');
    }
    return host + ":" + std::to_string(port + 1);
}

bool RemoteServerTask::CheckNetworkInterfaceAvailable(std::string addressAndPort, int& count)
{
    const std::string address = addressAndPort.substr(0, addressAndPort.find(':'));
    try {
        bool answer = true;
        for (const auto& [index, interface] : Poco::Net::NetworkInterface::map(false, false)) {
            if (interface.isLoopback())
                continue;
            const auto& list = interface.addressList();
            if (list.empty())
                answer = false;
            for (const auto& entry : list) {
                const std::string text = entry.get<Poco::Net::NetworkInterface::IP_ADDRESS>().toString();
                if (text.empty())
                    answer = false;
                else if (text == address)
                    return true;
                else
                    ++count;
            }
        }
        return answer;
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("vlavserver.RemoteServerTask")
            .error("Exception while enumerating available network interfaces: %s", e.displayText());
    } catch (...) {
        Poco::Logger::get("vlavserver.RemoteServerTask").error("Unknown Exception");
    }
    return true;
}

namespace {
// The task runs on a pooled thread that outlives it: release the thread's OpenSSL
// state (error queue) here instead of at a thread exit that may never come.
struct OpenSslThreadState {
    ~OpenSslThreadState() { OPENSSL_thread_stop(); }
};
} // namespace

void RemoteServerTask::runTask()
{
    OpenSslThreadState releaseOnReturn;
    Poco::SharedPtr<ScanProfile> profile = ProfileManager::instance().defaultProfile();
    if (!profile)
        throw Poco::NullPointerException("no default profile");
    std::string address = profile->ServerIpPort();
    if (address.empty())
        address = DefaultAddress;
    // The pass phrase lives in a root-only file; the profile file may still hold one.
    std::string former = profile->value(PassPhraseKey);
    if (former == AProfile::KeyNotFound)
        former.clear();
    ClientKeyMap::SetDefaultPassPhrase(RemoteScanKeyFile::Read(former, m_logger));

    int count = 0;
    if (!CheckNetworkInterfaceAvailable(address, count) && sleep(m_options.networkCheckPauseMs))
        return;

    SocketPool pool(m_options.poolClock);
    auto server = std::make_unique<TLSPSKServerSocket>(m_options.server);
    server->SocketPool(&pool);
    // The key databases are opened now, before the first connection, and stay open: a
    // reload reads them through the connections it holds. Opened at the first handshake
    // instead, the listing and the opens could fall at a moment a flood of connections
    // had taken every descriptor of the process, and every agent was then refused as
    // unknown until a reload happened to find descriptors free.
    server->Keys();

    int result = -1;
    for (int attempt = 0; attempt < BindAttempts; ++attempt) {
        m_logger.information("Trying to bind listening socket to: %s", address);
        result = server->Bind(address, Poco::Net::AddressFamily::IPv4, true);
        if (result == 0)
            result = server->Listen(Backlog);
        if (result >= 0)
            break;
        if (attempt + 1 == BindAttempts)
            break;
        address = IncrementPort(address);
        m_logger.information("Binding the socket failed, trying next port: %s", address);
        Poco::Thread::sleep(BindPauseMs);
    }
    if (result < 0) {
        m_logger.error("Could not bind any TCP server socket: %?d", result);
        // Escaping the task posts its failure, which ends the scan server.
        throw Poco::IOException("Could not bind any TCP server socket");
    }
    profile = ProfileManager::instance().defaultProfile();
    if (!profile)
        throw Poco::NullPointerException("no default profile");
    profile->setValue("RemoteServer.ListeningPort", address);
    {
        std::lock_guard<std::mutex> lock(m_addressLock);
        m_listening = address;
    }
    m_logger.notice("Remote Scan Server is now listening on: %s", address);

    RemoteServerTaskPollRunnable pollRunnable(this, pool);
    RemoteServerTaskCleanRunnable cleanRunnable(this, pool);
    Poco::Thread pollThread("RemoteServerPoll");
    Poco::Thread cleanThread("RemoteServerClean");
    pollThread.start(pollRunnable);
    cleanThread.start(cleanRunnable);

    auto stopThreads = [&] {
        pollRunnable.cancel();
        pollThread.join();
        cleanRunnable.cancel();
        cleanThread.join();
    };
    // A failure that repeats at every pass is reported now and then, not each time.
    RateLimit failureLog(TLSPSKServerSocket::LogInterval);
    try {
        while (!isCancelled()) {
            try {
                if (server->Select(AcceptPollMs)) {
                    server->AsyncAccept();
                    // Without descriptors the connection waits in the backlog until
                    // some are free again; the process goes on serving.
                    if (server->OutOfDescriptors())
                        sleep(m_options.descriptorPauseMs);
                }
                Poco::Thread::sleep(1);
            } catch (const Poco::Net::InvalidSocketException&) {
                m_logger.error("Socket is not valid any more.");
                throw;
            } catch (const Poco::Exception& e) {
                unsigned heldBack = 0;
                if (failureLog.allow(heldBack))
                    m_logger.warning("select/poll failed: %s (%u times more since the last report)", e.displayText(),
                                     heldBack);
            }
        }
    } catch (...) {
        stopThreads();
        pool.RemoveUsedSockets();
        throw Poco::IOException("Invalid Socket");
    }
    stopThreads();
    pool.RemoveConnectedSockets();
    pool.CancelUsedSockets();
    pool.RemoveUsedSockets();
    m_logger.notice("Remote Scan Server has been shut down.");
    server.reset();
}

} // namespace VELTRA
