/*
 * Downloads one file into a staged copy and commits it to its destination only after the HTTP
 * status and the SHA-256 have been checked, in that order. The base class sets up connection and
 * request and copies the body within m_maxDownloadBytes; the code here supplies the writer and
 * judges the result. Failures leave as exceptions, so a normal return means that the file was
 * committed.
 */
#include "vlupdater/DownloadClientSession.h"

#include "vlupdater/Sha256.h"
#include "vlupdater/UpdaterExceptions.h"

#include "qorupdate/StagedFile.h"

namespace VlUpdater::Update {

DownloadClientSession::DownloadClientSession(TlsClientContext::Pointer context, std::uint64_t maxDownloadBytes)
    : ClientSession(context), m_maxDownloadBytes(maxDownloadBytes)
{
}

DownloadClientSession::~DownloadClientSession() = default;

void DownloadClientSession::DownloadFile(const Poco::URI& uri, const std::string& expectedSha256,
                                         const std::string& token, const std::string& destination)
{
    // Removed again unless it was verified and committed.
    VELTRA::StagedFile staged(destination);
    InitializeClientSession(uri, m_connectSeconds, m_ioSeconds);
    Poco::Net::HTTPRequest request;
    PrepareRequest(uri, token, std::string(), request);
    try {
        Session().sendRequest(request);
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to send request due to Poco exception %s", e.displayText());
        ResetSession();
        throw;
    }

    Poco::Net::HTTPResponse response;
    try {
        std::istream& in = Session().receiveResponse(response);
        if (response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK) {
            std::ostream& out = staged.stream();
            CopyBody(in, response, m_maxDownloadBytes, [&](const char* data, std::size_t n) {
                out.write(data, static_cast<std::streamsize>(n));
                // A failed write, for instance on a full disk, only sets the stream's state;
                // throwing here stops the transfer and takes the same way out as a network error.
                if (!out)
                    throw Poco::WriteFileException(destination);
            });
            // Closed before the hash is computed: Sha256::Valid reads the file by its path and
            // would miss bytes still in the stream's buffer.
            staged.close();
        }
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to receive response due to Poco exception %s", e.displayText());
        // The answer may be half read, and its remaining bytes would be taken for the start of the
        // next answer if the connection were kept.
        ResetSession();
        throw;
    } catch (const std::exception& e) {
        m_logger.error("Failed to receive response due to std::exception %s", std::string(e.what()));
        ResetSession();
        throw;
    } catch (...) {
        m_logger.error("Failed to receive response due to unknown exception");
        ResetSession();
        throw;
    }

    const auto status = response.getStatus();
    if (status != Poco::Net::HTTPResponse::HTTP_OK) {
        // The body of such an answer was not read, so the connection cannot carry another request.
        ResetSession();
        throw Exception::WrongHttpResponseException(status, "Response is not OK status = " +
                                                                std::to_string(static_cast<int>(status)) +
                                                                " reason: " + response.getReason());
    }
    if (!Sha256::Valid(staged.path(), expectedSha256)) {
        ResetSession();
        throw Exception::InvalidFileChecksumException("Checksum does not match with data");
    }
    staged.commit();
}

} // namespace VlUpdater::Update
