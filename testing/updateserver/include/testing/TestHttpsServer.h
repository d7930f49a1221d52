#pragma once
// A small HTTPS (or plain HTTP) server on 127.0.0.1 for tests, on a port the system picks.
// Handlers are registered per method and path (exact, or by prefix); a request that none
// serves gets 404. Every request is logged with its method, target as sent, path, headers
// and body. One-shot changes queued for a path alter the next answers to it in order, so
// a test can make one answer a 500, a cut-off body or a slow one and leave the rest alone;
// a standing change alters every answer (a server that has become slow or silent).
//
// Slow and silent servers: an answer can wait before it starts (`delay`), come in small
// pieces at a steady pace (`pace`), or stop after part of its body and keep the connection
// open without a word (`stallAfter`). SilentServer.h holds a server that accepts
// connections and never says anything, not even a TLS handshake.
//
// Scenarios (the update server, the management server's services) build on it by
// registering their handlers; tests add their own beside them.
#include "testing/TestCA.h"

#include <Poco/Event.h>
#include <Poco/Timespan.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Poco::Net {
class HTTPServer;
}
namespace Poco {
class ThreadPool;
}

namespace VeltraTesting {

struct HttpRequestRecord {
    std::string method;
    std::string target; // as on the request line
    std::string path;   // path of the target, "%" escapes decoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    bool hasHeader(const std::string& name) const;
    // The first header of that name (any letter case); empty when there is none.
    std::string header(const std::string& name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType = "application/x-protobuf";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Announce the whole body, send only this many bytes, then close the connection.
    std::optional<std::size_t> cutAfter;
    // Wait this long before answering; cut short when the server stops.
    Poco::Timespan delay;
    // Send the body `paceBytes` at a time with this pause before each piece after the
    // first: slow but steady. Cut short when the server stops.
    Poco::Timespan pace;
    std::size_t paceBytes = 1;
    // After this many bytes of the body, fall silent and keep the connection open until
    // the server stops (or `stallFor` passes); the rest of the body never comes.
    std::optional<std::size_t> stallAfter;
    Poco::Timespan stallFor{600, 0};

    static HttpAnswer Status(int status, const std::string& body = std::string(),
                             const std::string& contentType = "text/plain");
    static HttpAnswer Bytes(const std::string& body, const std::string& contentType = "application/x-protobuf");
};

class TestHttpsServer {
public:
    using Handler = std::function<HttpAnswer(const HttpRequestRecord&)>;
    using Alteration = std::function<void(HttpAnswer&)>;
    struct Plain {};

    // TLS with the CA's "localhost" certificate.
    explicit TestHttpsServer(const TestCA& ca);
    // TLS with another certificate.
    explicit TestHttpsServer(const TestCA::Certificate& certificate);
    // Plain HTTP.
    explicit TestHttpsServer(Plain);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "localhost:<port>"
    std::string authority() const;
    // "https://localhost:<port>" (or "http://...") followed by `path`.
    std::string url(const std::string& path = std::string()) const;

    // An empty method serves every method.
    void on(const std::string& method, const std::string& path, Handler handler);
    void onPrefix(const std::string& method, const std::string& prefix, Handler handler);
    // Changes the next answer to `path` (queued in order, each used once).
    void alterNext(const std::string& path, Alteration alteration);
    // Replaces the next answer to `path`.
    void answerNext(const std::string& path, const HttpAnswer& answer);
    // Changes every answer from now on (after the one-shot changes); empty: none.
    void alterEvery(Alteration alteration);

    std::vector<HttpRequestRecord> requests() const;
    std::vector<HttpRequestRecord> requestsTo(const std::string& path) const;
    std::size_t countTo(const std::string& path) const { return requestsTo(path).size(); }
    // The answers to `path` whose body went out whole (into the connection: the client
    // has it, or is about to read it).
    std::size_t answeredTo(const std::string& path) const;
    void clearRequests();

    // Stops serving; waiting answers are cut short. Also done by the destructor.
    void stop();

    // Called by the server's threads.
    HttpAnswer answer(const HttpRequestRecord& request);
    bool waitUnlessStopped(const Poco::Timespan& delay);
    void noteAnswered(const std::string& path);

private:
    struct Route {
        std::string method;
        std::string path;
        bool prefix;
        Handler handler;
    };
    void start(bool tls, const std::string& certFile, const std::string& keyFile);

    mutable std::mutex m_mutex;
    std::vector<Route> m_routes;
    std::map<std::string, std::deque<Alteration>> m_alterations;
    Alteration m_alterEvery;
    std::vector<HttpRequestRecord> m_requests;
    std::map<std::string, std::size_t> m_answered;
    Poco::Event m_stopped{false};
    std::unique_ptr<Poco::ThreadPool> m_pool;
    std::unique_ptr<Poco::Net::HTTPServer> m_server;
    std::uint16_t m_port = 0;
    bool m_tls = true;
};

} // namespace VeltraTesting
