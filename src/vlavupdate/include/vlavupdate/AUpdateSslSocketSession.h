#pragma once
// The signature-update session with the management server, for managed machines: it asks
// the management server's update-file service for the file list of one update kind
// ("veltra/hqs/api/linux/update/fileinfos", an UpdateFileInfosReq answered by an
// UpdateFileInfosResp), brings the update folder to that list and fetches each missing or
// changed file by name ("veltra/hqs/api/linux/update/files/" + the listed name). Every
// request carries the machine's token from the connection file and renews it once when the
// server answers 401 (VELTRA::HqsConnectWrapper).
//
// Listed names have three parts, "<folder>/<folder>/<file>": the file is stored under its
// last part, and the first two (taken from the first entry) lead to every download of the
// list. Each file is checked with the management server's own checksum (the file as 32-bit
// little-endian words, the last zero-padded; A += w, B += w * A modulo 2^32; A + B in
// decimal); a file whose checksum fails is deleted and the run fails with 5705, so a
// partial set never leaves the session as a finished one.
#include "qorupdate/AUpdateBase.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VELTRA {

class HQSSrvConnection;

extern const std::string hqs_api_update_fileinfos; // "veltra/hqs/api/linux/update/fileinfos"
extern const std::string hqs_api_udpate_file;      // "veltra/hqs/api/linux/update/files/"

class AUpdateSslSocketSession : public AUpdateBase {
public:
    // Each request is tried this often, one try after the other.
    static constexpr int Attempts = 3;
    // Files arrive whole in memory before they are checked and written: none may be larger.
    static constexpr std::size_t DefaultMaxFileBytes = 512u * 1024 * 1024;

    AUpdateSslSocketSession();
    AUpdateSslSocketSession(const std::string& path, const std::string& version);
    ~AUpdateSslSocketSession() override;

    bool connectToServer() override;
    // The management server has no version step.
    int requestVersion() override { return 0; }
    bool requestFileList() override;
    bool isChecksumValid(const std::string& path, const std::string& expected) const override;
    bool requestFile() override;
    TupleList createTupleListFromRaw(const std::string& raw) override;
    // The update kind (UpdateType) as decimal text.
    virtual std::string component() const = 0;
    // The operating system the files are asked for (OsTypeEnum mac).
    virtual int os_tag() const { return 3; }

    // The management server's checksum of a file; empty when it cannot be read.
    static std::string Checksum(const std::string& path);
    // The first two parts of the listed names, each followed by "/".
    const std::string& downloadPrefix() const { return m_downloadPrefix; }
    void setMaxFileBytes(std::size_t bytes) { m_maxFileBytes = bytes; }

protected:
    std::vector<std::string> m_excludedNames;

private:
    // Up to Attempts tries of one request (GET without a body, else POST) until one is
    // answered with 200; the last status. `failure` words the log line of a try that threw.
    int query(const std::string& path, const std::string& body, std::string& answer,
              const std::function<std::string(const std::string& error, int attempt)>& failure);

    std::unique_ptr<HQSSrvConnection> m_connection;
    std::string m_downloadPrefix;
    std::size_t m_maxFileBytes = DefaultMaxFileBytes;
    Poco::Logger& m_socketLogger;
};

} // namespace VELTRA
