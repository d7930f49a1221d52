/*
 * Defines the updater's exceptions, with Poco's macro supplying the clone and rethrow that keep
 * the concrete type. Two classes additionally carry a number, the HTTP status or the server's
 * error code, and derive from a more general exception, so a handler may catch the general one.
 */
#include "vlupdater/UpdaterExceptions.h"

#include <typeinfo>

namespace VlUpdater::Update::Exception {

// The text is the exception's name, which displayText() puts before ": " and the message.
POCO_IMPLEMENT_EXCEPTION(ParseException, Poco::Exception, "Parse protobuf exception ")
POCO_IMPLEMENT_EXCEPTION(UpdateServerException, Poco::Exception, "Update server exception ")
POCO_IMPLEMENT_EXCEPTION(InvalidFileChecksumException, Poco::Exception, "File checksum is invalid")
POCO_IMPLEMENT_EXCEPTION(WrongResponseException, Poco::Exception, "Wrong response exception ")
POCO_IMPLEMENT_EXCEPTION(XmlParseException, Poco::Exception, "Xml parse exception ")
POCO_IMPLEMENT_EXCEPTION(UpdateServerNotAvailableException, Poco::Exception, "Update server is not reachable")
POCO_IMPLEMENT_EXCEPTION(InstallationFailedException, Poco::Exception, "Installation failed")

WrongHttpResponseException::WrongHttpResponseException(Poco::Net::HTTPResponse::HTTPStatus status,
                                                       const std::string& message)
    : WrongResponseException(message, 0), m_status(status)
{
}

} // namespace VlUpdater::Update::Exception

namespace VlUpdater::UpdateServer::Exception {

// The 0 is Poco's own code; the server's number is kept in m_error.
UpdateServerErrorException::UpdateServerErrorException(Veltra::ZizaDedud::UpdateServer::Service::ServerError error,
                                                       const std::string& message)
    : UpdateServerException(message, 0), m_error(error)
{
}

} // namespace VlUpdater::UpdateServer::Exception
