#include "vlesclientd/AVScan/Scan.h"

#include "vlesclientd/AVScan/ScanMessage.h"
#include "vlesclientd/AVScan/ScanServerReach.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

namespace Veltra {
namespace AVScan {

namespace {

// Looked up once: a scan runs for every open, and the lookup takes a process-wide lock.
Poco::Logger& Log()
{
    static Poco::Logger& logger = Poco::Logger::get("AVScan.Scan");
    return logger;
}

bool StartsWith(const std::string& text, const char* word)
{
    return text.rfind(word, 0) == 0;
}

} // namespace

Scan::Scan(const std::string& socketPath, const Poco::Timespan& timeout)
    : m_logger(Log()), m_socketPath(socketPath), m_timeout(timeout)
{
}

std::string Scan::ScanFile(const std::string& path)
{
    return SendReceiveMessage("SOA#scan:" + path);
}

std::string Scan::CoreInfo()
{
    return SendReceiveMessage("coreinfo");
}

std::string Scan::SetScanProfile(std::map<std::string, std::string> values)
{
    std::string request = "SOA#set:";
    bool first = true;
    for (const auto& entry : values) {
        if (!first)
            request += "|";
        first = false;
        request += entry.first + "=" + entry.second;
    }
    return SendReceiveMessage(request);
}

std::string Scan::SendReceiveMessage(const std::string& request)
{
    Poco::Net::StreamSocket socket;
    try {
        socket.connect(Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, m_socketPath));
        socket.setReceiveTimeout(m_timeout);
        socket.setSendTimeout(m_timeout);
    } catch (const Poco::Exception& e) {
        m_logger.error("Exception while starting: %s", e.displayText());
        // The scan server is gone: opens go unscanned. Logged once, not once per open.
        ScanServerReach::Instance().Failed(m_socketPath, e.displayText());
        return {};
    }
    std::string answer;
    if (ScanMessage::Send(request, socket))
        answer = ScanMessage::Receive(socket);
    try {
        socket.close();
    } catch (const Poco::Exception&) {
    }
    // A server that is there but answers late or badly is no change of protection (each
    // such request is logged above); one that answers is.
    if (!answer.empty())
        ScanServerReach::Instance().Answered();
    return answer;
}

unsigned Scan::FileActionBits(std::initializer_list<FileAction> actions)
{
    unsigned bits = 0;
    for (FileAction action : actions)
        bits |= 1u << static_cast<unsigned>(action);
    return bits & 0x7u;
}

unsigned Scan::ParseResult(const std::string& answer)
{
    if (StartsWith(answer, "OK"))
        return FileActionBits({FileAction::Allow, FileAction::Cache});
    if (StartsWith(answer, "CURED"))
        return FileActionBits({FileAction::Allow, FileAction::Report});
    if (StartsWith(answer, "INFECTED") || StartsWith(answer, "SUSPICIOUS"))
        return FileActionBits({FileAction::Cache, FileAction::Report});
    return FileActionBits({FileAction::Allow});
}

} // namespace AVScan
} // namespace Veltra
