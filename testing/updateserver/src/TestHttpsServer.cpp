/*
 * Runs a POCO HTTP server whose threads turn each request into an HttpRequestRecord, ask
 * TestHttpsServer::answer() for an HttpAnswer and write it out with the delays, cuts and stalls it
 * asks for. answer() logs the request, picks a route and applies the queued and standing
 * alterations. Routes, alterations, log and counts are shared between tests and server threads
 * under m_mutex, so they can be changed while the server runs. The m_stopped event ends the waits
 * when the server stops.
 */
#include "testing/TestHttpsServer.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/String.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <algorithm>

namespace VeltraTesting {

namespace {

// Request bodies larger than this are not kept whole in the log.
constexpr std::size_t MaxLoggedBody = 64 * 1024 * 1024;

class RequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit RequestHandler(TestHttpsServer& server) : m_server(server) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        HttpRequestRecord record;
        record.method = request.getMethod();
        record.target = request.getURI();
        try {
            record.path = Poco::URI(record.target).getPath(); // decoded
        } catch (const Poco::Exception&) {
            // A target that does not parse is still logged and routed, by its raw text.
            record.path = record.target;
        }
        for (const auto& [name, value] : request)
            record.headers.emplace_back(name, value);
        std::istream& in = request.stream();
        char buffer[8192];
        // The last read usually comes up short and fails, but gcount() still reports its bytes.
        // Reading goes on past the log limit so that the client can finish sending.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            if (record.body.size() < MaxLoggedBody)
                record.body.append(buffer, static_cast<std::size_t>(in.gcount()));
        }

        HttpAnswer answer = m_server.answer(record);
        // When the server stops during the delay, the handler returns without sending a response.
        if (answer.delay.totalMicroseconds() > 0 && !m_server.waitUnlessStopped(answer.delay))
            return;
        response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
        for (const auto& [name, value] : answer.headers)
            response.set(name, value);
        // Set after the extra headers, so a "Content-Type" among those only counts when
        // contentType is empty.
        if (!answer.contentType.empty())
            response.setContentType(answer.contentType);
        // Announces the full body even when less will be sent; this is how the client can tell
        // that a cut or stalled answer is incomplete.
        response.setContentLength64(static_cast<Poco::Int64>(answer.body.size()));
        // The connection closes once the handler returns, which is what ends a cut body.
        response.setKeepAlive(false);
        std::ostream& out = response.send();
        // With a 100-byte body and stallAfter 10, length is 100 and sent is 10. With cutAfter 5 as
        // well, both are 5 and the answer ends without a stall.
        const std::size_t length = std::min(answer.cutAfter.value_or(answer.body.size()), answer.body.size());
        const std::size_t sent = std::min(answer.stallAfter.value_or(length), length);
        const bool paced = answer.pace.totalMicroseconds() > 0;
        // An unpaced body goes out in one piece. With a 10-byte body, paceBytes 1 and a pace of
        // 600 ms there are ten pieces and nine pauses, 5.4 s in all.
        const std::size_t piece = paced ? std::max<std::size_t>(1, answer.paceBytes) : std::max<std::size_t>(1, sent);
        std::size_t done = 0;
        while (done < sent && out) {
            if (paced && done > 0 && !m_server.waitUnlessStopped(answer.pace))
                return;
            const std::size_t n = std::min(piece, sent - done);
            out.write(answer.body.data() + done, static_cast<std::streamsize>(n));
            out.flush();
            done += n;
        }
        out.flush();
        // Cut and stalled answers fall short of the full size and are not counted; an empty body
        // counts at once.
        if (out && done == answer.body.size())
            m_server.noteAnswered(record.path);
        // Waiting here keeps the handler from returning, and so the connection open. It also
        // occupies one of the server's threads.
        if (answer.stallAfter && *answer.stallAfter < length)
            m_server.waitUnlessStopped(answer.stallFor);
    }

private:
    TestHttpsServer& m_server;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(TestHttpsServer& server) : m_server(server) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        // The HTTP server deletes the handler after the request.
        return new RequestHandler(m_server);
    }

private:
    TestHttpsServer& m_server;
};

} // namespace

bool HttpRequestRecord::hasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return Poco::icompare(header.first, name) == 0; });
}

std::string HttpRequestRecord::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (Poco::icompare(key, name) == 0)
            return value;
    }
    return std::string();
}

HttpAnswer HttpAnswer::Status(int status, const std::string& body, const std::string& contentType)
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = contentType;
    return answer;
}

HttpAnswer HttpAnswer::Bytes(const std::string& body, const std::string& contentType)
{
    HttpAnswer answer;
    answer.body = body;
    answer.contentType = contentType;
    return answer;
}

TestHttpsServer::TestHttpsServer(const TestCA& ca) : TestHttpsServer(ca.server()) {}

TestHttpsServer::TestHttpsServer(const TestCA::Certificate& certificate)
{
    start(true, certificate.certFile, certificate.keyFile);
}

TestHttpsServer::TestHttpsServer(Plain)
{
    start(false, "", "");
}

// Binds to port 0 so that the system picks a free port, and reads it back from the socket. m_tls
// and m_port are set before the server starts. Handlers are registered only later, so a request
// that comes before them gets 404.
void TestHttpsServer::start(bool tls, const std::string& certFile, const std::string& keyFile)
{
    m_tls = tls;
    const Poco::Net::SocketAddress address("127.0.0.1", 0);
    std::unique_ptr<Poco::Net::ServerSocket> socket;
    if (tls) {
        // VERIFY_NONE on the server side means that clients are not asked for a certificate; their
        // own check of this server is unaffected.
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::SERVER_USE, keyFile, certFile, "", Poco::Net::Context::VERIFY_NONE,
                                   9, false, "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
        socket = std::make_unique<Poco::Net::SecureServerSocket>(address, 64, context);
    } else {
        socket = std::make_unique<Poco::Net::ServerSocket>(address, 64);
    }
    m_port = socket->address().port();
    auto params = new Poco::Net::HTTPServerParams;
    // Matches the pool's maximum of 8. Delayed, paced and stalled answers each hold a thread, so
    // eight of them at once keep further connections queued.
    params->setMaxThreads(8);
    params->setMaxQueued(64);
    params->setKeepAlive(false);
    params->setTimeout(Poco::Timespan(10, 0));
    m_pool = std::make_unique<Poco::ThreadPool>(2, 8);
    m_server = std::make_unique<Poco::Net::HTTPServer>(new Factory(*this), *m_pool, *socket, params);
    m_server->start();
}

TestHttpsServer::~TestHttpsServer()
{
    stop();
}

void TestHttpsServer::stop()
{
    // m_server is reset at the end, so a second call, such as the destructor's after an explicit
    // stop(), does nothing.
    if (!m_server)
        return;
    // Set first, to wake handlers waiting in a delay, pause or stall; otherwise joinAll() could
    // wait out a stall of 600 s. The event does not reset itself, so one set() ends all current
    // and later waits.
    m_stopped.set();
    m_server->stopAll(true);
    m_pool->joinAll();
    m_server.reset();
}

bool TestHttpsServer::waitUnlessStopped(const Poco::Timespan& delay)
{
    // tryWait is true when the event was set, hence the negation. The minimum of 1 ms covers
    // delays that round down to zero, such as 500 microseconds.
    return !m_stopped.tryWait(static_cast<long>(std::max<Poco::Timespan::TimeDiff>(1, delay.totalMilliseconds())));
}

std::string TestHttpsServer::authority() const
{
    return "localhost:" + std::to_string(m_port);
}

std::string TestHttpsServer::url(const std::string& path) const
{
    return std::string(m_tls ? "https://" : "http://") + authority() + path;
}

void TestHttpsServer::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.push_back({method, path, false, std::move(handler)});
}

void TestHttpsServer::onPrefix(const std::string& method, const std::string& prefix, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.push_back({method, prefix, true, std::move(handler)});
}

void TestHttpsServer::alterNext(const std::string& path, Alteration alteration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alterations[path].push_back(std::move(alteration));
}

void TestHttpsServer::answerNext(const std::string& path, const HttpAnswer& answer)
{
    // The route's handler still runs before its answer is replaced, so its side effects, such as
    // issuing a token, remain.
    alterNext(path, [answer](HttpAnswer& next) { next = answer; });
}

void TestHttpsServer::alterEvery(Alteration alteration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alterEvery = std::move(alteration);
}

// Chooses the handler and alterations under the lock, then runs them without it. Server threads
// can call this at the same time, so handlers must guard their own state.
HttpAnswer TestHttpsServer::answer(const HttpRequestRecord& request)
{
    Handler handler;
    Alteration alteration;
    Alteration every;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        // An exact route first, then the longest matching prefix; the latest registration
        // of a path wins, so a test can override a scenario's handler.
        const Route* best = nullptr;
        // Goes from the latest route to the earliest. An exact match ends the search even if a
        // prefix was found before. For "/files/a/b" the prefix "/files/a/" beats "/files/", and
        // between equal prefixes the strict comparison keeps the later registration.
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            const Route& route = *it;
            if (!route.method.empty() && route.method != request.method)
                continue;
            if (!route.prefix && route.path == request.path) {
                best = &route;
                break;
            }
            if (route.prefix && request.path.compare(0, route.path.size(), route.path) == 0 &&
                (!best || route.path.size() > best->path.size()))
                best = &route;
        }
        // Copied, because `best` points into m_routes, which a registration may reallocate once
        // the lock is released.
        if (best)
            handler = best->handler;
        // Uses up one queued change per request to the path, even when no route matches and the
        // answer is a 404.
        auto queued = m_alterations.find(request.path);
        if (queued != m_alterations.end() && !queued->second.empty()) {
            alteration = std::move(queued->second.front());
            queued->second.pop_front();
        }
        every = m_alterEvery;
    }
    // Called without the lock, so that a handler may itself use on(), alterNext() or requests().
    HttpAnswer result = handler ? handler(request) : HttpAnswer::Status(404, "not found");
    if (alteration)
        alteration(result);
    // The standing change sees the answer as the one-shot change left it, and has the last word.
    if (every)
        every(result);
    return result;
}

std::vector<HttpRequestRecord> TestHttpsServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<HttpRequestRecord> TestHttpsServer::requestsTo(const std::string& path) const
{
    std::vector<HttpRequestRecord> result;
    // Works on the copy from requests(), which takes the lock; locking here as well would block on
    // the same mutex.
    for (auto& request : requests()) {
        if (request.path == path)
            result.push_back(request);
    }
    return result;
}

void TestHttpsServer::noteAnswered(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_answered[path];
}

std::size_t TestHttpsServer::answeredTo(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_answered.find(path);
    return found == m_answered.end() ? 0 : found->second;
}

void TestHttpsServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the log and the answer counts are cleared; routes and queued alterations stay.
    m_requests.clear();
    m_answered.clear();
}

} // namespace VeltraTesting
