/*
 * Sends commands to the scan server over a local socket and hands back its replies as text, maps
 * or scan results. Each command goes through exchange, which builds the request text, and
 * SendReceive, which opens a connection for it, sends, reads and closes. A failed exchange shows
 * up as an empty reply and not as an exception, so callers have to read emptiness as "no answer".
 * The scan calls also keep the raw reply in m_response for response(); the other commands leave
 * that text alone.
 */
#include "vlavcommon/AVClientSocket.h"

#include "vlavcommon/CommandLine.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <cstdlib>
#include <thread>

#include <poll.h>

namespace VELTRA {

namespace {

using Args = std::map<std::string, std::string>;

// An explicit path wins, then the default profile's, then the fixed one. The fixed path is used
// only when no profile is loaded: profiles without a default throw instead of falling through.
std::string chooseSocketPath(const std::string& given)
{
    if (!given.empty())
        return given;
    ProfileManager& manager = ProfileManager::instance();
    if (manager.count() > 0) {
        auto profile = manager.defaultProfile();
        if (!profile)
            throw Poco::NullPointerException("default scan profile");
        return profile->socketPath();
    }
    return Veltra::SystemPath("/var/run/veltra/avsock");
}

// An engine name travels as a key with an empty value. An empty name gives an empty map, not a map
// holding an empty key, so the request then carries no engine argument at all.
Args engineArgument(const std::string& engine)
{
    return engine.empty() ? Args() : Args{{engine, ""}};
}

// Failure logs show the request, but never the value of a password key.
std::string maskedForLog(const std::string& request)
{
    // Most requests carry no password, so they skip the item-by-item rebuild below and come back
    // unchanged.
    if (Poco::toLower(request).find("password") == std::string::npos)
        return request;
    std::string out;
    std::size_t start = 0;
    // The bound is <= so that text ending in a separator still gets its empty last item. After the
    // last item start becomes size + 1, which ends the loop.
    while (start <= request.size()) {
        std::size_t end = request.find_first_of(":|", start);
        if (end == std::string::npos)
            end = request.size();
        // With "SET:password=abc|x=1" the items are "SET", "password=abc" and "x=1", and the
        // result is "SET:password=***|x=1".
        std::string item = request.substr(start, end - start);
        const std::size_t eq = item.find('=');
        // Only the part before the first '=' decides, in any letter case: "Password=x" is masked,
        // "x=password" is kept.
        if (eq != std::string::npos && Poco::toLower(item.substr(0, eq)).find("password") != std::string::npos)
            item = item.substr(0, eq + 1) + "***";
        out += item;
        // The separator is copied as it was found, since either ':' or '|' may have ended the
        // item; the last item has none.
        if (end < request.size())
            out += request[end];
        start = end + 1;
    }
    return out;
}

} // namespace

// One second: the pause Connect makes after a failed attempt unless the constructor is given
// another.
const Poco::Timespan AVClientSocket::ConnectFailurePause(1, 0);

AVClientSocket::AVClientSocket(const std::string& socketPath) : AVClientSocket(socketPath, ConnectFailurePause) {}

// The path is settled here, which may throw when profiles exist without a default. No connection
// is made yet; that waits for the first request.
AVClientSocket::AVClientSocket(const std::string& socketPath, const Poco::Timespan& connectFailurePause)
    : Socket(),
      m_socketPath(chooseSocketPath(socketPath)),
      m_clientLogger(Poco::Logger::get("vlavcommon.AVClientSocket")),
      m_connectFailurePause(connectFailurePause)
{
}

AVClientSocket::~AVClientSocket() = default;

// Returns 0 when connected, otherwise the failure code of the attempt, after the pause. A
// descriptor that is already open counts as connected and path is then not looked at.
int AVClientSocket::Connect(const std::string& path)
{
    if (FileDescriptor() != -1)
        return 0;
    // A caller that bounds its sends bounds the connect too: a server that hangs stops
    // taking connections once its queue is full, and a plain connect then waits for ever.
    const int result =
        m_sendTimeout.totalMicroseconds() > 0 ? Socket::Connect(path, m_sendTimeout) : Socket::Connect(path);
    if (result != 0 && !(m_abort && m_abort->raised())) {
        // The pause spares a server that is starting a flood of attempts; a daemon that is
        // stopping ends it at once, or every caller's retry loop would hold its stop.
        const int abortFd = m_abort ? m_abort->descriptor() : -1;
        if (abortFd >= 0) {
            // poll counts in milliseconds, so the usual pause becomes 1000 and one shorter than a
            // millisecond becomes no wait. The sleep in the other branch keeps microseconds.
            pollfd wait{abortFd, POLLIN, 0};
            (void)::poll(&wait, 1, static_cast<int>(m_connectFailurePause.totalMilliseconds()));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(m_connectFailurePause.totalMicroseconds()));
        }
    }
    return result;
}

// Returns an empty text for a failed connect, a failed send, a failed or empty read, and for
// noReply, so the result alone does not tell these apart. Only the first two are logged here.
std::string AVClientSocket::SendReceive(const std::string& request, bool noReply)
{
    // A call the owner's stop ended is no failure of the server's.
    const auto failed = [this](const std::string& text) {
        if (Aborted())
            m_clientLogger.information(text);
        else
            m_clientLogger.error(text);
    };
    if (Connect(m_socketPath) != 0) {
        failed(Poco::format("can not connect to the socket %s", m_socketPath));
        return std::string();
    }
    // Zero bytes sent counts as failure too. The socket is closed before returning because Connect
    // takes an open descriptor as a usable connection and would let the next request go out on
    // this one.
    if (Send(request) <= 0) {
        failed(Poco::format("can not send message %s to the socket %s", maskedForLog(request), m_socketPath));
        Close();
        return std::string();
    }
    std::string reply;
    if (!noReply) {
        std::string received;
        // What Read left in received is used only when it reports a positive result; otherwise the
        // reply stays empty.
        if (Read(received) > 0)
            reply = received;
    }
    Close();
    return reply;
}

// The raw text of the latest scan, scanPath or scanBoot, empty if that exchange failed.
std::string AVClientSocket::response() const
{
    return m_response;
}

std::string AVClientSocket::socketPath() const
{
    return m_socketPath;
}

// The command number is cast without a range check, so callers must pass a CommandLine::Command
// value. The profile name is not an argument of the command; it goes in while the request text is
// made.
std::string AVClientSocket::exchange(int command, const Args& arguments, const std::string& profile, bool noReply)
{
    const CommandLine request(static_cast<CommandLine::Command>(command), arguments);
    return SendReceive(request.toString(profile), noReply);
}

std::string AVClientSocket::engineRequest(int command, const std::string& engine)
{
    return exchange(command, engineArgument(engine));
}

// The path is sent as a key without a value. m_arguments is cleared first, or the path of an
// earlier scan would be sent along with this one.
ObjectContainer::TPtr AVClientSocket::scanRequest(int command, const std::string& path, const std::string& profile)
{
    m_arguments.clear();
    m_arguments[path] = std::string();
    m_response = exchange(command, m_arguments, profile);
    return ObjectContainer::ScanResult::fromString(path, m_response, false);
}

// A failed exchange gives 0 as well, since an empty reply has no leading number. "1234\n" gives
// 1234, and "99999999999" gives 0.
int AVClientSocket::pid()
{
    // Read as atoi does (leading number, else 0), but a value out of range is 0, not undefined.
    const std::string reply = exchange(CommandLine::PID, {});
    // strtol sets errno only on overflow and does not clear it, so an old ERANGE would turn a good
    // reply into 0.
    errno = 0;
    const long value = std::strtol(reply.c_str(), nullptr, 10);
    // ERANGE covers values too large for long; the comparisons cover those that fit a 64-bit long
    // but not an int.
    if (errno == ERANGE || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

std::multimap<std::string, std::string> AVClientSocket::baseInfo(const std::string& engine)
{
    return stringToInfoMap(engineRequest(CommandLine::BASEINFO, engine));
}

std::multimap<std::string, std::string> AVClientSocket::coreInfo(const std::string& engine)
{
    return stringToInfoMap(engineRequest(CommandLine::COREINFO, engine));
}

std::string AVClientSocket::name(const std::string& engine) { return engineRequest(CommandLine::NAME, engine); }
std::string AVClientSocket::database(const std::string& engine) { return engineRequest(CommandLine::DATABASE, engine); }
std::string AVClientSocket::runningEngines() { return exchange(CommandLine::ENGINES, {}); }

ObjectContainer::TPtr AVClientSocket::scan(const std::string& path, const std::string& profile)
{
    return scanRequest(CommandLine::SCAN, path, profile);
}

ObjectContainer::TPtr AVClientSocket::scanPath(const std::string& path, const std::string& profile)
{
    return scanRequest(CommandLine::SCANPATH, path, profile);
}

// The name is not sent to the server; it only labels the returned result.
ObjectContainer::TPtr AVClientSocket::scanBoot(const std::string& name)
{
    m_response = exchange(CommandLine::SCANBOOT, {});
    return ObjectContainer::ScanResult::fromString(name, m_response, false);
}

// The profile being created, dumped or deleted is the command's argument here, unlike in getValue
// and setValue, where it selects the profile the command works on.
std::string AVClientSocket::newprofile(const std::string& name) { return exchange(CommandLine::NEW, {{name, ""}}); }
std::string AVClientSocket::dumpprofile(const std::string& name) { return exchange(CommandLine::DUMP, {{name, ""}}); }
std::string AVClientSocket::deleteprofile(const std::string& name)
{
    return exchange(CommandLine::DELETE, {{name, ""}});
}

std::string AVClientSocket::start(const std::string& engine) { return engineRequest(CommandLine::START, engine); }
std::string AVClientSocket::stop(const std::string& engine) { return engineRequest(CommandLine::STOP, engine); }
std::string AVClientSocket::reload(const std::string& engine) { return engineRequest(CommandLine::RELOAD, engine); }
std::string AVClientSocket::restart(const std::string& engine) { return engineRequest(CommandLine::RESTART, engine); }
std::string AVClientSocket::updateVDB(const std::string& engine)
{
    return engineRequest(CommandLine::UPDATEVDB, engine);
}
std::string AVClientSocket::abortScan() { return exchange(CommandLine::ABORT, {}); }
std::string AVClientSocket::keyListChanged() { return exchange(CommandLine::KEYLISTCHANGED, {}); }
std::string AVClientSocket::RemoteServerIpPort() { return exchange(CommandLine::REMOTESERVERIPPORT, {}); }
std::string AVClientSocket::RemoteScanFail() { return exchange(CommandLine::REMOTESCANFAIL, {}); }
std::string AVClientSocket::Statistics() { return exchange(CommandLine::STATISTICS, {}); }
// With noReply set the connection is closed straight after the send, so a refusal by the server
// would go unnoticed.
void AVClientSocket::ClearStatistics() { exchange(CommandLine::CLEARSTATISTICS, {}, std::string(), true); }

std::string AVClientSocket::getValue(const std::string& key, const std::string& profile)
{
    return exchange(CommandLine::GET, {{key, ""}}, profile);
}

std::string AVClientSocket::setValue(const std::string& key, const std::string& value, const std::string& profile)
{
    return exchange(CommandLine::SET, {{key, value}}, profile);
}

std::string AVClientSocket::unsetValue(const std::string& key, const std::string& profile)
{
    return exchange(CommandLine::UNSET, {{key, ""}}, profile);
}

// Sends all pairs in one request, over one connection, where the two-string form sends a single
// pair.
std::string AVClientSocket::setValue(const Args& values, const std::string& profile)
{
    return exchange(CommandLine::SET, values, profile);
}

std::string AVClientSocket::unsetValue(const Args& keys, const std::string& profile)
{
    return exchange(CommandLine::UNSET, keys, profile);
}

// Reads "name: value" lines; a repeated name keeps all its values. The text is cut at every colon
// and the value joined again, so "Built: 12:30:05" gives "Built" and "12:30:05". Blanks around
// colons and empty pieces are lost: "a::b" gives "a" and "b". A line without a colon gets an empty
// value.
std::multimap<std::string, std::string> AVClientSocket::stringToInfoMap(const std::string& text)
{
    std::multimap<std::string, std::string> result;
    const int options = Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY;
    Poco::StringTokenizer lines(text, "\n", Poco::StringTokenizer::TOK_TRIM);
    for (const auto& line : lines) {
        Poco::StringTokenizer pieces(line, ":", options);
        // Blank lines survive the first split, and pieces[0] below needs at least one piece.
        if (pieces.count() == 0)
            continue;
        std::string value;
        for (std::size_t i = 1; i < pieces.count(); ++i) {
            if (i > 1)
                value += ":";
            value += pieces[i];
        }
        result.emplace(pieces[0], value);
    }
    return result;
}

} // namespace VELTRA
