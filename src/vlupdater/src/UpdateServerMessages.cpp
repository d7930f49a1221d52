/*
 * Moves data between plain structs and the protobuf bytes exchanged with the update server. Both
 * requests copy their fields into a message, fill the client identifier through one shared helper
 * and return the serialized bytes. The answer takes the opposite way and is checked while it is
 * unpacked, so the caller gets either an accepted result or an exception.
 */
#include "vlupdater/UpdateServerMessages.h"

#include "vlupdater/UpdaterExceptions.h"

#include "vlavcommon/LogText.h"

#include "update_server.pb.h"

namespace VlUpdater::UpdateServer::ProtobufWrapper {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;

namespace {

void fill(pb::ClientIdentifier& message, const ClientIdentifier& identifier)
{
    message.set_clientid(identifier.ClientId);
    message.set_computername(identifier.ComputerName);
    message.set_operatingsystem(identifier.OperatingSystem);
    message.set_operatingsystemversion(identifier.OperatingSystemVersion);
    message.set_productname(identifier.ProductName);
    message.set_productversion(identifier.ProductVersion);
    message.set_isolanguagecode(identifier.IsoLanguageCode);
}

} // namespace

std::string UpdateInfo::ToString() const
{
    pb::UpdateInfo message;
    message.set_username(Username);
    message.set_password(Password);
    message.set_component(Component);
    message.set_language(Language);
    message.set_computerid(ComputerId);
    message.set_currentversion(CurrentVersion);
    fill(*message.mutable_clientidentifier(), Identifier);
    return message.SerializeAsString();
}

std::string ConfirmUpdate::ToString() const
{
    pb::ConfirmUpdate message;
    message.set_component(Component);
    message.set_version(Version);
    fill(*message.mutable_clientidentifier(), Identifier);
    return message.SerializeAsString();
}

// Fields are stored as the checks proceed, so an exception can leave the object partly filled:
// Version and Token are already new, while the two download locations are stored only for an
// accepted code.
void UpdateInfoResult::ParseFromString(const std::string& bytes)
{
    pb::UpdateInfoResult message;
    if (!message.ParseFromString(bytes))
        throw Update::Exception::ParseException("Failed to parse the message " + VELTRA::LogText::Clip(bytes));
    Version = message.version();
    Token = message.token();
    // Presence is tested because an absent protobuf field reads as its default and could pass for
    // a real code.
    if (!message.has_servererror())
        throw Update::Exception::WrongResponseException("No server error received");
    ServerError = static_cast<Veltra::ZizaDedud::UpdateServer::Service::ServerError>(message.servererror());
    // Being up to date is a normal outcome and must not throw; the code stays in ServerError so
    // that the caller can tell it from a new version.
    if (ServerError != Veltra::ZizaDedud::UpdateServer::Service::NoError &&
        ServerError != Veltra::ZizaDedud::UpdateServer::Service::AlreadyUpToDate)
        throw Exception::UpdateServerErrorException(ServerError, "");
    DownloadUri = message.downloaduri();
    ShaDataDownloadUri = message.shadatadownloaduri();
}

} // namespace VlUpdater::UpdateServer::ProtobufWrapper
