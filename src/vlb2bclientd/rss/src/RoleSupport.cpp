/*
 * Provides the helpers through which the roles reach the outside: the scan server's socket, the
 * pass phrase, the statistics monitor and the management connection. They turn failures into plain
 * results, such as an empty pointer, false or -1, so a role's pass can log them and go on.
 */
#include "vlb2bclientd/RoleSupport.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/IB2BModule.h"

#include "b2bconnect/HqsConfigFile.h"
#include "remotescankey/RemoteScanKeyFile.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavserver/StatisticsMonitor.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>

namespace B2B {

namespace {

// Opens a fresh socket for each request. The temporary lives until the call's full expression
// ends, so it outlasts the request and is closed right after it. The link's own members are const,
// so requests leave no state behind in it.
class LocalLink : public IScanServerLink {
public:
    // Poco's time span takes microseconds: 30000 milliseconds become 30000000, which is 30
    // seconds. The LL factor keeps the product from overflowing where long has 32 bits.
    LocalLink(std::shared_ptr<VELTRA::AbortSignal> stop, long timeoutMilliseconds)
        : m_stop(std::move(stop)), m_timeout(timeoutMilliseconds * 1000LL)
    {
    }
    std::string RemoteServerIpPort() override { return client()->RemoteServerIpPort(); }
    std::string RemoteScanFail() override { return client()->RemoteScanFail(); }
    std::string Statistics() override { return client()->Statistics(); }
    void ClearStatistics() override { client()->ClearStatistics(); }
    std::string keyListChanged() override { return client()->keyListChanged(); }
    std::string reload(const std::string& profileFile) override { return client()->reload(profileFile); }

private:
    std::unique_ptr<VELTRA::AVClientSocket> client() const
    {
        auto socket = std::make_unique<VELTRA::AVClientSocket>();
        // With a time-out of 0 the socket keeps its own defaults.
        if (m_timeout.totalMicroseconds() > 0)
            socket->SetTimeouts(m_timeout);
        socket->SetAbortSignal(m_stop);
        return socket;
    }

    const std::shared_ptr<VELTRA::AbortSignal> m_stop;
    const Poco::Timespan m_timeout;
};

} // namespace

std::shared_ptr<IScanServerLink> LocalScanServer(std::shared_ptr<VELTRA::AbortSignal> stop, long timeoutMilliseconds)
{
    return std::make_shared<LocalLink>(std::move(stop), timeoutMilliseconds);
}

std::string KeyDatabasePassPhrase()
{
    Poco::Logger& logger = Poco::Logger::get("RemoteScanServerConnect");
    // The pass phrase lives in a root-only file; the shared profile file may still hold one.
    std::string former;
    // A profile file that can't be read is logged and not fatal: the key file reader below is
    // still asked, only without a former value.
    try {
        if (auto ini = VELTRA::HqsConfigFile::Read(Veltra::SystemPath("/etc/veltra/vlav.ini")))
            former = ini->getString(PassPhraseKey, "");
    } catch (const Poco::Exception& e) {
        logger.error("Could not read the key database's pass phrase: %s", e.displayText());
    }
    return VELTRA::RemoteScanKeyFile::Read(former, logger);
}

long RoleWake(const std::shared_ptr<ISettingsManager>& settings, long wake)
{
    return ConfiguredMilliseconds(settings, RoleWakeKey, wake, MinimumRoleWakeMilliseconds);
}

bool ReadStatistics(const std::string& answer, const std::string& requestType, ScanStatistics& out,
                    Poco::Logger& logger)
{
    // The monitor's reader swallows bad text; check first that it is a statistics object.
    try {
        // Text that is no JSON and a root that is no object both throw here, and a missing start
        // time is made to throw as well, so one handler covers all three before the monitor or
        // `out` is touched.
        auto root = Poco::JSON::Parser().parse(answer).extract<Poco::JSON::Object::Ptr>();
        if (!root || !root->has("StartTimeMicroSec"))
            throw Poco::DataFormatException("no statistics");
    } catch (const std::exception&) {
        logger.error("The scan server's statistics could not be read: >%s<", answer);
        return false;
    }
    auto& monitor = VELTRA::StatisticsMonitor::instance();
    monitor.fromJson(answer);
    // Microseconds are cut down to whole seconds: 1700000000900000 becomes 1700000000.
    out.from = monitor.StartTime().epochMicroseconds() / 1000000;
    out.to = monitor.EndTime().epochMicroseconds() / 1000000;
    if (requestType.empty()) {
        out.scanned = static_cast<uint64_t>(monitor.TotalFilesScanned());
        // A missing bucket is no failure: the times above have already moved on, the counts stay,
        // and the result is true. Callers should therefore pass in their previous reading.
        out.infected = static_cast<uint64_t>(monitor.TotalVirusCount());
    } else if (auto bucket = monitor.RequestElem(requestType)) {
        out.scanned = static_cast<uint64_t>(bucket->ScannedFileCount());
        out.infected = static_cast<uint64_t>(bucket->VirusFileCount());
    }
    return true;
}

std::shared_ptr<VELTRA::IConnectorWrapper> RoleConnection(IHost* host, Poco::Logger& logger, const std::string& who)
{
    // Without a host there is no module either, so both cases end in the same log text. The local
    // pointer keeps the module alive until its connection has been fetched.
    const auto module = host ? host->get_module_from_id(ModuleId::HQSC) : nullptr;
    if (!module) {
        logger.error("%s::Connection() MID_HQS_CONNECTOR is not found.", who);
        return {};
    }
    // The host hands out modules by their general interface; only those that also implement
    // IB2BModule have a connection to give.
    auto* b2b = dynamic_cast<IB2BModule*>(module.get());
    if (!b2b) {
        logger.error("%s::Connection() no b2bmodule interface", who);
        return {};
    }
    return b2b->Connection();
}

int PostMessage(VELTRA::IConnectorWrapper& connection, const char* path, const google::protobuf::MessageLite& message)
{
    try {
        return connection.Post(path, message.SerializeAsString());
    } catch (const std::exception&) {
        // No HTTP status is negative, so callers can tell a post that threw from one the server
        // answered with something other than 200.
        return -1;
    }
}

} // namespace B2B
