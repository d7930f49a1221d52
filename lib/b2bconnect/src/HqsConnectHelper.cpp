/*
 * Works out server addresses from the configuration file and downloads files from the repository
 * server over plain HTTP. RepositoryServerAddress prefers its own key and otherwise borrows the
 * host that HqsServer chooses, with the repository's default port. A missing file gives a
 * default-constructed address, which FetchFileFromServer takes as "no server"; a file that names
 * no server makes the conversion throw instead.
 */
#include "b2bconnect/HqsConnectHelper.h"

#include "b2bconnect/HQSSrvConnection.h"
#include "b2bconnect/HqsConfigFile.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <sys/stat.h>

namespace VELTRA {

namespace {

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

Poco::Logger& HqsConnectHelper::logger() { return Poco::Logger::get("HqsConnectHelper"); }

Poco::Net::SocketAddress HqsConnectHelper::ConvertToSocketAddress(std::string text, int defaultPort)
{
    if (text.empty())
        throw Poco::InvalidArgumentException("no management server address configured");
    try {
        return Poco::Net::SocketAddress(text);
    } catch (const Poco::InvalidArgumentException& e) {
        if (e.message() != "Missing port number")
            throw;
    }
    text += ":" + std::to_string(defaultPort);
    return Poco::Net::SocketAddress(text);
}

std::string HqsConnectHelper::HostOf(const std::string& text)
{
    if (!text.empty() && text.front() == '[') {
        // For "[::1]:8443" the bracket is found at 4, so three characters from index 1 give "::1".
        // Without brackets the text is cut at the first colon, or kept whole if there is none.
        const auto end = text.find(']');
        return text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return text.substr(0, text.find(':'));
}

HqsConnectHelper::Server HqsConnectHelper::HqsServer(const std::string& path)
{
    if (path.empty()) {
        logger().error("No config file given");
        return {};
    }
    if (!FileExists(path)) {
        logger().information(Poco::format("No file found. %s", path));
        return {};
    }
    Poco::AutoPtr<HqsConfigFile::Config> config = HqsConfigFile::Read(path);
    // The file may have disappeared since the check above, and Read then returns null.
    if (!config)
        return {};
    // Each non-empty key overwrites the one before, so SecondaryHQS wins over MainHQS, and MainHQS
    // over SubnetHQS. If all three are empty, the conversion below throws.
    std::string choice;
    const std::string sub = config->getString("SubnetHQS", "");
    if (!sub.empty()) {
        logger().information(Poco::format("subnetHQS = >%s<", sub));
        choice = sub;
    }
    const std::string main = config->getString("MainHQS", "");
    if (!main.empty()) {
        logger().information(Poco::format("mainHQS = >%s<", main));
        choice = main;
    }
    const std::string secondary = config->getString("SecondaryHQS", "");
    if (!secondary.empty()) {
        logger().information(Poco::format("secondaryHQS = >%s<", secondary));
        choice = secondary;
    }
    return {ConvertToSocketAddress(choice, HqsDefaultPort), HostOf(choice)};
}

Poco::Net::SocketAddress HqsConnectHelper::HqsServerAddress(const std::string& path) { return HqsServer(path).address; }

Poco::Net::SocketAddress HqsConnectHelper::RepositoryServerAddress(const std::string& path)
{
    if (path.empty()) {
        logger().error("No config file path given exit.");
        return {};
    }
    if (!FileExists(path)) {
        logger().error(Poco::format("Configuration file %s not found", path));
        return {};
    }
    Poco::AutoPtr<HqsConfigFile::Config> config = HqsConfigFile::Read(path);
    if (!config)
        return {};
    std::string repository = config->getString("Repo", "");
    if (repository.empty()) {
        const Poco::Net::IPAddress host = HqsServerAddress(path).host();
        // An IPv6 host needs brackets before a port can be added: "::1" becomes "[::1]", so its
        // own colons are not taken for the port separator.
        repository = host.family() == Poco::Net::IPAddress::IPv6 ? "[" + host.toString() + "]" : host.toString();
    }
    return ConvertToSocketAddress(repository, RepositoryDefaultPort);
}

std::string HqsConnectHelper::FetchFileFromServer(const Poco::Net::SocketAddress& address, const std::string& path)
{
    if (address == Poco::Net::SocketAddress())
        return {};
    std::string answer;
    int result = HQSSrvConnection::ResultOtherError;
    try {
        // Plain HTTP: no access token goes with the request.
        HQSSrvConnection session(address.host().toString(), false, address.port());
        // The two empty strings are the authorization and the body; without a body the request is
        // a GET.
        result = session.send_query(path, std::string(), std::string(), answer);
    } catch (const std::exception& e) {
        logger().error(Poco::format("FetchFileFromServer %s failed: %s", path, std::string(e.what())));
        result = HQSSrvConnection::ResultOtherError;
    }
    if (result == HQSSrvConnection::ResultOk)
        return answer;
    if (result == 401)
        logger().error(Poco::format("FetchFileFromServer %s refused with 401 by %s; repository files are fetched "
                                    "without a token, the fetch failed",
                                    path, address.toString()));
    else
        logger().error(Poco::format("FetchFileFromServer %s from %s failed: %?i", path, address.toString(), result));
    // Failures are logged and give an empty string, which a caller cannot tell from an empty file.
    return {};
}

} // namespace VELTRA
