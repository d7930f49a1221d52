#pragma once
// The update-server requests and answers of the updater as plain values, converted to
// and from the update-server protobuf messages. Every request field named here is
// written, also when its text is empty.
#include "qorupdate/ServerError.h"

#include <cstdint>
#include <string>

namespace VlUpdater::UpdateServer::ProtobufWrapper {

struct ClientIdentifier {
    std::string ClientId;
    std::string ComputerName;
    std::string OperatingSystem;
    std::string OperatingSystemVersion;
    std::string ProductName;
    std::string ProductVersion;
    std::string IsoLanguageCode;
};

// The update-info request: account, component, language, computer id, installed version
// and the client's identity.
struct UpdateInfo {
    std::string Username;
    std::string Password;
    std::string Language;
    std::string Component;
    std::int32_t ComputerId = 0;
    std::string CurrentVersion;
    ClientIdentifier Identifier;

    std::string ToString() const;
};

// The confirmation of an installed update.
struct ConfirmUpdate {
    std::string Component;
    std::string Version;
    ClientIdentifier Identifier;

    std::string ToString() const;
};

// The update-info answer.
class UpdateInfoResult {
public:
    // Reads an answer: Update::Exception::ParseException for bytes that are no message,
    // WrongResponseException("No server error received") without an error code (version
    // and token are taken before), UpdateServerErrorException for a code other than 0 and
    // 5713 (the installed version is current).
    void ParseFromString(const std::string& bytes);

    std::string Version;
    std::string Token;
    // Until an answer carrying a code has been read: "invalid login data".
    Veltra::ZizaDedud::UpdateServer::Service::ServerError ServerError =
        Veltra::ZizaDedud::UpdateServer::Service::InvalidLoginData;
    std::string DownloadUri;
    std::string ShaDataDownloadUri;
};

} // namespace VlUpdater::UpdateServer::ProtobufWrapper
