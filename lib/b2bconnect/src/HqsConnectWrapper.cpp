/*
 * Sends requests to the management server with the process's token and renews that token when the
 * server answers 401. The identity values and the token come from the configuration file on
 * construction and are written back after a renewal. Get, Post and Send all go through request(),
 * which adds the token over TLS only and repeats a refused request at most once. Where both locks
 * are needed, the file lock is taken before the token lock; keep that order, or two threads can
 * block each other.
 */
#include "b2bconnect/HqsConnectWrapper.h"

#include "b2bconnect/ComputerNames.h"
#include "b2bconnect/HqsConfigFile.h"

#include "hqs_token.pb.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/NetException.h>
#include <Poco/RWLock.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace VELTRA {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::string HqsConnectWrapper::TokenPath = "veltra/hqs/api/auth/token";

namespace {

// The process's token: shared by every wrapper and every thread.
struct TokenState {
    Poco::RWLock lock;
    // Holds the whole header value, "Bearer " included, in the same form as the file's Token key.
    std::string authorization;
    Poco::Timestamp lastUpdate; // process start until the first refresh
};
TokenState s_token;

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A token goes into a request header: it must not be able to end the header or add one.
bool UsableToken(const std::string& token)
{
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative. In "abc\r\nX:1" the carriage return, 0x0D, is not above 0x20, so the token is
    // refused; spaces and non-ASCII bytes are refused too.
    return std::all_of(token.begin(), token.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F; });
}

} // namespace

HqsConnectWrapper::HqsConnectWrapper(std::shared_ptr<HQSSrvConnection> connection, TokenRefresh refresh)
    : m_connection(std::move(connection)), m_refresh(refresh), m_logger(Poco::Logger::get("HqsConnectWrapper"))
{
    {
        Poco::ScopedWriteRWLock lock(s_token.lock);
        // Cleared before loading, so that a missing or unreadable file does not leave the token of
        // an earlier wrapper in use. As the state is shared, constructing a wrapper replaces the
        // token for the others as well.
        s_token.authorization.clear();
    }
    load();
}

HqsConnectWrapper::HqsConnectWrapper(HQSSrvConnection& connection, TokenRefresh refresh)
    : HqsConnectWrapper(std::shared_ptr<HQSSrvConnection>(&connection, [](HQSSrvConnection*) {}), refresh)
{
}

void HqsConnectWrapper::load()
{
    const std::string path = HqsConfigFile::Path();
    // Read does not lock by itself, so the file lock is taken here and held until the values are
    // copied.
    std::lock_guard<std::mutex> fileLock(HqsConfigFile::Lock());
    try {
        Poco::AutoPtr<HqsConfigFile::Config> config = HqsConfigFile::Read(path);
        if (!config) {
            m_logger.information(path + " does not exist!");
            return;
        }
        m_machineGuid = config->getString("MachineGUID", "");
        m_accessKey = config->getString("AccessKey", "");
        {
            Poco::ScopedWriteRWLock lock(s_token.lock);
            s_token.authorization = config->getString("Token", "");
        }
        m_hostName = config->getString("Hostname", "");
        // A value that is not a number throws here; the fields above are then already set, and the
        // package id below keeps its old value.
        m_clientType = config->getUInt("ClientType", 0);
        m_packageId = config->getString("HQSPackageID", "");
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Reading %s failed: %s", path, e.displayText()));
    }
}

void HqsConnectWrapper::save()
{
    const std::string path = HqsConfigFile::Path();
    // Checked apart from Update, whose false result would not tell a missing file from a failed
    // write.
    if (!FileExists(path)) {
        m_logger.information(path + " does not exist!");
        return;
    }
    // Update reads the file again under its lock, so this changes only the keys set below. The
    // lambda must not take the file lock a second time.
    const bool saved = HqsConfigFile::Update(path, [this](HqsConfigFile::Config& config) {
        config.setString("MachineGUID", m_machineGuid);
        config.setString("AccessKey", m_accessKey);
        // A type outside the enum is not written, and the file keeps the one it has.
        if (pb::HqsTokenReq::ClientTypeEnum_IsValid(static_cast<int>(m_clientType)))
            config.setUInt("ClientType", m_clientType);
        Poco::ScopedReadRWLock lock(s_token.lock);
        config.setString("Token", s_token.authorization);
        // An empty token is stored as such, but the time of the last real token stays in the file.
        if (!s_token.authorization.empty())
            config.setString("LastUpdateTokenTime",
                             Poco::DateTimeFormatter::format(Poco::LocalDateTime(), Poco::DateTimeFormat::ISO8601_FORMAT));
    });
    if (!saved)
        m_logger.error("Write into " + path + " failed because of exception");
}

std::string HqsConnectWrapper::GetToken()
{
    Poco::ScopedReadRWLock lock(s_token.lock);
    // Returns a copy made under the lock, so no caller holds the lock during a network exchange.
    return s_token.authorization;
}

Poco::Timestamp HqsConnectWrapper::LastTokenUpdate()
{
    Poco::ScopedReadRWLock lock(s_token.lock);
    return s_token.lastUpdate;
}

std::string HqsConnectWrapper::authorization() const { return m_connection->tls() ? GetToken() : std::string(); }

int HqsConnectWrapper::UpdateToken()
{
    // The request carries the access key and the machine id, so it is refused before anything is
    // built or sent.
    if (!m_connection->tls()) {
        m_logger.error("HqsCmd::UpdateToken() refused: no token request over plain HTTP");
        return HQSSrvConnection::ResultOtherError;
    }
    try {
        pb::HqsTokenReq request;
        if (!m_accessKey.empty())
            request.set_access_key(m_accessKey);
        if (!m_machineGuid.empty())
            request.set_machine_guid(m_machineGuid);
        request.add_computer_names(m_hostName);
        for (const auto& name : getComputerNames())
            request.add_computer_names(name);
        request.set_authentication_subject(pb::HqsTokenReq::Client);
        // Only the two Mac types are sent as stored; everything else is a Mac client.
        if (m_clientType != pb::HqsTokenReq::Mac && m_clientType != pb::HqsTokenReq::MacLightAgent)
            m_clientType = pb::HqsTokenReq::Mac;
        // The adjusted type was stored in the member, so the later save() writes it to the file
        // too.
        request.set_client_type(static_cast<pb::HqsTokenReq::ClientTypeEnum>(m_clientType));
        request.set_package_id(m_packageId);

        std::string answer;
        const int result = m_connection->send_query(TokenPath, GetToken(), request.SerializeAsString(), answer);
        if (result != HQSSrvConnection::ResultOk) {
            m_logger.error(Poco::format("HqsCmd::UpdateToken() failed httpStatus = %?i", result));
            return result;
        }
        pb::HqsTokenResp response;
        if (!response.ParseFromString(answer)) {
            m_logger.error(Poco::format("HqsCmd::UpdateToken() token answer of %?u bytes does not parse",
                                        static_cast<std::uint64_t>(answer.size())));
            return HQSSrvConnection::ResultOk;
        }
        // Sizes are checked before any value is taken over: one oversized field refuses the whole
        // answer and leaves token, key and machine id as they were.
        if (response.token().size() > MaxIdentityBytes || response.access_key().size() > MaxIdentityBytes ||
            response.machine_guid().size() > MaxIdentityBytes) {
            m_logger.error(Poco::format("HqsCmd::UpdateToken() token answer refused: token of %?u bytes, access key "
                                        "of %?u bytes, machine id of %?u bytes (at most %?u each)",
                                        response.token().size(), response.access_key().size(),
                                        response.machine_guid().size(), MaxIdentityBytes));
            return HQSSrvConnection::ResultHttpError;
        }
        if (response.has_token()) {
            if (!UsableToken(response.token())) {
                m_logger.error("HqsCmd::UpdateToken() token refused: it holds characters a header cannot carry");
                return HQSSrvConnection::ResultOk;
            }
            {
                Poco::ScopedWriteRWLock lock(s_token.lock);
                // The server sends the bare token, so "abc" is kept as "Bearer abc". The write
                // lock ends with this block because save() takes the token lock again for reading.
                s_token.authorization = "Bearer " + response.token();
                s_token.lastUpdate.update();
            }
            m_logger.information(Poco::format("HqsCmd::UpdateToken() got a new token (%?u bytes)",
                                              static_cast<std::uint64_t>(response.token().size())));
            // A new access key is accepted only together with a usable token, whereas the machine
            // id below is taken even without one.
            if (response.has_access_key()) {
                m_logger.information("HqsCmd::UpdateToken() got a new access key");
                m_accessKey = response.access_key();
            }
        }
        if (response.has_machine_guid()) {
            m_logger.information(Poco::format("HqsCmd::UpdateToken() got machine UUID = >%s<", response.machine_guid()));
            m_machineGuid = response.machine_guid();
        }
        // A failed write is only logged: the new token still serves this process, but the next
        // start would read the old one from the file.
        save();
        return HQSSrvConnection::ResultOk;
    } catch (const Poco::Net::NetException& e) {
        // The handlers go from the most derived type to the base, NetException, Poco::Exception,
        // std::exception; in another order the earlier ones would hide the later ones.
        m_logger.error(Poco::format("UpdateToken() STD exception error >%s< >%s<", e.message(), e.displayText()));
        return HQSSrvConnection::ResultReset;
    } catch (const Poco::Exception&) {
        return HQSSrvConnection::ResultAborted;
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("UpdateToken() STD exception error %s", std::string(e.what())));
        return HQSSrvConnection::ResultHttpError;
    } catch (...) {
        m_logger.error("UpdateToken() Unknown exception error");
        return HQSSrvConnection::ResultNetError;
    }
}

int HqsConnectWrapper::request(const char* caller, const char* path, const std::string& body, std::string& answer)
{
    // The token is read for each attempt, so a renewal made by another thread in the meantime is
    // picked up.
    const int result = m_connection->send_query(path, authorization(), body, answer);
    if (result != 401)
        return result;
    if (!m_connection->tls()) {
        m_logger.error(Poco::format("HqsConnectWrapper::%s() refused with 401 over plain HTTP; no token is sent there",
                                    std::string(caller)));
        return result;
    }
    // With Never the 401 goes back to the caller and the shared token stays unchanged.
    if (m_refresh == TokenRefresh::Never) {
        m_logger.error(Poco::format(
            "HqsConnectWrapper::%s() Token is already invalid. waiting for syncing with HQS.", std::string(caller)));
        return result;
    }
    const int refreshed = UpdateToken();
    // The caller then sees the result of the failed renewal, not the 401 that led to it.
    if (refreshed != HQSSrvConnection::ResultOk)
        return refreshed;
    // The second result is final, even if it is another 401, so a server that keeps refusing
    // cannot cause a loop.
    return m_connection->send_query(path, authorization(), body, answer);
}

int HqsConnectWrapper::Post(const char* path, const std::string& body)
{
    // An empty body would turn the request into a GET, so nothing is sent and the call counts as
    // done.
    if (body.empty())
        return HQSSrvConnection::ResultOk;
    std::string answer;
    return request("Post", path, body, answer);
}

int HqsConnectWrapper::Send(const char* path, const std::string& body, std::string& answer, const char* file)
{
    const int result = request("Send", path, body, answer);
    // The file is opened only for a successful, non-empty answer; otherwise an existing file keeps
    // its content. The answer string is filled whether or not a file is given.
    if (result != HQSSrvConnection::ResultOk || answer.empty() || file == nullptr)
        return result;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return HQSSrvConnection::ResultFileNotOpened;
    out.write(answer.data(), static_cast<std::streamsize>(answer.size()));
    out.close();
    // Buffered data may reach the disk only in close(), so the stream is tested after it to catch
    // a late write error.
    return out ? HQSSrvConnection::ResultOk : HQSSrvConnection::ResultFileWrittenShort;
}

int HqsConnectWrapper::Get(const char* path, std::string& answer) { return request("Get", path, std::string(), answer); }

std::string HqsConnectWrapper::Ip() { return m_connection->ipaddress(); }

} // namespace VELTRA
