#pragma once
// The addresses in the connection file: which management server to use, the repository
// server, the parsing of an address text ("host" or "host:port", "[IPv6]:port"), and the
// fetch of one repository file.
//
// The server is the last non-empty of "SubnetHQS", "MainHQS", "SecondaryHQS" (so a
// secondary server wins over the main one, the main one over the sub server), on port 443
// unless the text names one. The repository is "Repo" on port 80 unless it names one, or,
// when "Repo" is empty, the management server's IP address on port 80.
//
// Repository files come over plain HTTP: those requests carry no access token, and a
// repository that answers 401 has failed the fetch (the token is never requested there).
#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>

#include <string>

namespace VELTRA {

class HqsConnectHelper {
public:
    static constexpr int HqsDefaultPort = 443;
    static constexpr int RepositoryDefaultPort = 80;

    // The chosen management server: its resolved address and the name it was given by
    // (the host part of the text in the file), which its certificate must carry.
    struct Server {
        Poco::Net::SocketAddress address;
        std::string name;
    };

    // The empty address (wildcard, port 0) when the path is empty or the file missing;
    // an exception when no server is configured or the text does not parse or resolve.
    static Poco::Net::SocketAddress HqsServerAddress(const std::string& path);
    static Server HqsServer(const std::string& path);
    // The same rules for the repository server.
    static Poco::Net::SocketAddress RepositoryServerAddress(const std::string& path);
    // Parses (and resolves) the text, adding the default port when it names none; any
    // other error reaches the caller as an exception.
    static Poco::Net::SocketAddress ConvertToSocketAddress(std::string text, int defaultPort);
    // The host part of an address text (brackets of an IPv6 address removed).
    static std::string HostOf(const std::string& text);
    // The body of a plain-HTTP GET of `path`, or empty on any failure (logged). The empty
    // address gives an empty string without a request.
    static std::string FetchFileFromServer(const Poco::Net::SocketAddress& address, const std::string& path);

private:
    static Poco::Logger& logger();
};

} // namespace VELTRA
