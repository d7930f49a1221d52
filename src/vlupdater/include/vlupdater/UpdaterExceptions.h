#pragma once
// The program updater's failures. Every failure of the server dialogue, the download, the
// checksum test, the manifest and the installation is one of these exceptions; all derive
// from Poco::Exception, so a caller may catch them one by one or together. Their display
// text is the name below, then ": " and the message when there is one.
#include "qorupdate/ServerError.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPResponse.h>

namespace VlUpdater::Update::Exception {

// "Parse protobuf exception ": an answer that is no message of its kind.
POCO_DECLARE_EXCEPTION(, ParseException, Poco::Exception)
// "Update server exception ": the base of the update server's error codes.
POCO_DECLARE_EXCEPTION(, UpdateServerException, Poco::Exception)
// "File checksum is invalid": a download whose SHA-256 is not the expected one.
POCO_DECLARE_EXCEPTION(, InvalidFileChecksumException, Poco::Exception)
// "Wrong response exception ": an answer that lacks what it must carry.
POCO_DECLARE_EXCEPTION(, WrongResponseException, Poco::Exception)
// "Xml parse exception ": a defect of an update manifest.
POCO_DECLARE_EXCEPTION(, XmlParseException, Poco::Exception)
// "Update server is not reachable": no update server answered.
POCO_DECLARE_EXCEPTION(, UpdateServerNotAvailableException, Poco::Exception)
// "Installation failed": the package installer ended with a non-zero status.
POCO_DECLARE_EXCEPTION(, InstallationFailedException, Poco::Exception)

// A request answered with another HTTP status than 200.
class WrongHttpResponseException : public WrongResponseException {
public:
    WrongHttpResponseException(Poco::Net::HTTPResponse::HTTPStatus status, const std::string& message);
    Poco::Net::HTTPResponse::HTTPStatus ResponseStatus() const { return m_status; }

private:
    Poco::Net::HTTPResponse::HTTPStatus m_status;
};

} // namespace VlUpdater::Update::Exception

namespace VlUpdater::UpdateServer::Exception {

// An update server's answer that carries an error code.
class UpdateServerErrorException : public VlUpdater::Update::Exception::UpdateServerException {
public:
    UpdateServerErrorException(Veltra::ZizaDedud::UpdateServer::Service::ServerError error,
                               const std::string& message);
    Veltra::ZizaDedud::UpdateServer::Service::ServerError ServerError() const { return m_error; }

private:
    Veltra::ZizaDedud::UpdateServer::Service::ServerError m_error;
};

} // namespace VlUpdater::UpdateServer::Exception
