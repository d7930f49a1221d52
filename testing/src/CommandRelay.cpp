/*
 * Stands between a client and a target socket and records each request with its reply. One thread
 * accepts and serves clients one after another: it notes the request, waits while the relay is
 * held, then forwards it or stays silent. The mutex guards the records and the switches, and one
 * condition variable wakes both tests waiting for requests and a held exchange.
 */
#include "testing/CommandRelay.h"

#include <Poco/Timespan.h>

#include <stdexcept>

namespace VeltraTesting {

namespace {
const Poco::Timespan SocketTimeout(5, 0);
constexpr int AcceptPollMs = 20;
} // namespace

CommandRelay::CommandRelay(std::string path, std::string target, std::chrono::seconds holdDeadline)
    : m_path(std::move(path))
    , m_target(std::move(target))
    , m_holdDeadline(holdDeadline)
{
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns.
    if (m_server.Bind(m_path, false) != 0 || m_server.Listen(16) != 0)
        throw std::runtime_error("relay cannot listen on " + m_path);
    m_thread = std::thread([this] { run(); });
}

CommandRelay::~CommandRelay()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting stop and ending the hold releases a serve that is waiting; without that the join
        // below would last until the hold deadline.
        m_stop = true;
        m_held = false;
    }
    m_changed.notify_all();
    m_thread.join();
    m_server.Close();
}

std::vector<std::string> CommandRelay::requests() const
{
    std::vector<std::string> result;
    for (const auto& exchange : exchanges())
        result.push_back(exchange.request);
    return result;
}

std::vector<CommandRelay::Exchange> CommandRelay::exchanges() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exchanges;
}

std::vector<std::string> CommandRelay::words() const
{
    std::vector<std::string> result;
    // A request without a newline is kept whole, as find then returns npos.
    for (const auto& request : requests())
        result.push_back(request.substr(0, request.find('\n')));
    return result;
}

void CommandRelay::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exchanges.clear();
}

bool CommandRelay::waitForRequests(std::size_t count) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, Deadline, [&] { return m_exchanges.size() >= count; });
}

void CommandRelay::hold()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = true;
}

void CommandRelay::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
    }
    m_changed.notify_all();
}

void CommandRelay::silence(std::string part)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silenced = std::move(part);
}

bool CommandRelay::stopping() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

void CommandRelay::run()
{
    while (!stopping()) {
        // The short poll lets the loop look at the stop flag about every 20 ms.
        if (!m_server.Select(AcceptPollMs))
            continue;
        if (auto client = m_server.Accept())
            serve(*client);
    }
}

void CommandRelay::serve(VELTRA::Socket& client)
{
    client.SetTimeouts(SocketTimeout);
    std::string request;
    if (client.Read(request) <= 0)
        return;
    std::size_t index = 0;
    // Without a target there is nowhere to forward to, so each request is left unanswered.
    bool silent = m_target.empty();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        index = m_exchanges.size();
        m_exchanges.push_back({request, {}});
        // Announced before the hold, so a test can wait for the request and know it is being held.
        m_changed.notify_all();
        // Ends on release, on stop or at the deadline; after the deadline the request goes on as
        // usual.
        m_changed.wait_for(lock, m_holdDeadline, [&] { return !m_held || m_stop; });
        // Looked at after the hold, so a silence set while the request was held still applies to
        // it.
        silent = silent || (!m_silenced.empty() && request.find(m_silenced) != std::string::npos);
    }
    if (silent) {
        // Silent: wait until the client closes (or the relay stops).
        while (!stopping() && !client.Poll(Poco::Timespan(0, AcceptPollMs * 1000), Poco::Net::Socket::SELECT_READ))
            ;
    } else {
        VELTRA::Socket server;
        server.SetTimeouts(SocketTimeout);
        std::string reply;
        // If a step fails, the client sees its connection closed without a reply.
        if (server.Connect(m_target, SocketTimeout) == 0 && server.Send(request) > 0 && server.Read(reply) > 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (index < m_exchanges.size()) // not cleared meanwhile
                    m_exchanges[index].reply = reply;
            }
            client.Send(reply);
        }
    }
    client.Close();
}

} // namespace VeltraTesting
