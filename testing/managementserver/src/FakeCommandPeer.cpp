/*
 * One background thread does all the socket work: it polls for a connection, reads one request,
 * logs it, looks up the script for its key and then replies, closes, or parks the connection for
 * later. Test threads only change the scripts and read the log, both under m_mutex; the parked
 * connections need no lock because no other thread touches them. A script is looked up when the
 * request arrives, so it must be set before the client sends.
 */
#include "testing/FakeCommandPeer.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <algorithm>
#include <stdexcept>

namespace VeltraTesting {

namespace {
// How long one connection may take to deliver its request.
const Poco::Timespan RequestDeadline(10, 0);
constexpr int AcceptPollMilliseconds = 20;
} // namespace

std::string FakeCommandPeer::ClientDaemonWord(const std::string& request) { return request.substr(0, request.find('\n')); }

std::string FakeCommandPeer::ScanServerWord(const std::string& request)
{
    // For "p#scan:x" the '#' is at 1, rest becomes "scan:x" and the key is "scan"; with neither
    // mark the whole request is the key.
    const auto hash = request.find('#');
    const std::string rest = hash == std::string::npos ? request : request.substr(hash + 1);
    return rest.substr(0, rest.find(':'));
}

FakeCommandPeer::FakeCommandPeer(const std::string& path, KeyOf keyOf) : m_path(path), m_keyOf(std::move(keyOf))
{
    Poco::File(Poco::Path(path).parent()).createDirectories();
    if (m_server.Bind(path, false) != 0 || m_server.Listen(16) != 0)
        throw std::runtime_error("fake peer cannot listen on " + path);
    // Started last, once the socket listens, so a failed Bind or Listen throws with no thread left
    // to join.
    m_thread = std::thread([this] { run(); });
}

FakeCommandPeer::~FakeCommandPeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // Joined before Close, since run() uses m_server until it sees m_stop; a request still being
    // read holds this up.
    m_thread.join();
    m_server.Close();
}

void FakeCommandPeer::answer(const std::string& key, std::optional<std::string> reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // run() prefers a late entry to a plain reply, so an old one has to go or this answer would
    // not be used.
    m_late.erase(key);
    m_replies[key] = std::move(reply);
}

void FakeCommandPeer::answerLate(const std::string& key, std::optional<std::string> reply,
                                 std::chrono::milliseconds after)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_late[key] = Late{std::move(reply), after};
}

void FakeCommandPeer::release(bool all)
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!all && it->due > now) {
            ++it;
            continue;
        }
        // At shutdown even a reply that is already due is dropped.
        if (it->reply && !all)
            it->connection->Send(*it->reply);
        it->connection->Close();
        it = m_held.erase(it);
    }
}

std::vector<std::string> FakeCommandPeer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> FakeCommandPeer::requestsWith(const std::string& key) const
{
    std::vector<std::string> result;
    for (const auto& request : requests())
        if (m_keyOf(request) == key)
            result.push_back(request);
    return result;
}

bool FakeCommandPeer::waitFor(const std::string& key, std::size_t count, std::chrono::milliseconds patience) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, patience, [&] {
        return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(), [&](const std::string& r) {
                   return m_keyOf(r) == key;
               })) >= count;
    });
}

void FakeCommandPeer::run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
        }
        release(false);
        if (!m_server.Select(AcceptPollMilliseconds))
            continue;
        auto connection = m_server.Accept();
        if (!connection)
            continue;
        connection->SetReadDeadline(RequestDeadline);
        connection->SetTimeouts(RequestDeadline);
        std::string request;
        if (connection->Read(request) < 0) {
            connection->Close();
            continue;
        }
        std::optional<std::string> reply;
        std::optional<Late> late;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Logged before any answer goes out, so a client that has its reply can rely on
            // requests() showing its request.
            m_requests.push_back(request);
            const std::string key = m_keyOf(request);
            const auto scripted = m_replies.find(key);
            if (scripted != m_replies.end())
                reply = scripted->second;
            const auto slow = m_late.find(key);
            if (slow != m_late.end())
                late = slow->second;
            m_changed.notify_all();
        }
        if (late) {
            // The delay counts from here, after the read; release() replies on its first pass once
            // it is over. Parking the connection leaves the loop free for other clients.
            m_held.push_back(Held{std::move(connection), late->reply, std::chrono::steady_clock::now() + late->after});
            continue;
        }
        if (reply)
            connection->Send(*reply);
        connection->Close();
    }
    release(true);
}

} // namespace VeltraTesting
