#pragma once
// The outcome of one updater run as one JSON object, written as one compact line on
// standard output: "SoftwareUpdateAvailable" (true or false) and "UpdateServerError" (the
// update server's error code, unsigned), each only when the run learnt it. The client
// daemon reads that line. Keys are written in ascending byte order, so the line reads the
// same whatever order the values were set in. Safe to use from several threads (the
// line of a run ended by a signal is written by the thread that handles it).
#include "qorupdate/ServerError.h"

#include <Poco/JSON/Object.h>

#include <cstdint>
#include <mutex>
#include <string>

class UpdateResultOutput {
public:
    UpdateResultOutput();

    void SoftwareUpdateAvailable(bool available);
    // Poco::InvalidAccessException ("Can not convert empty value.") when not set.
    bool SoftwareUpdateAvailable() const;
    void UpdateServerError(Veltra::ZizaDedud::UpdateServer::Service::ServerError error);
    std::uint32_t UpdateServerError() const;

    // Compact JSON, no blank and no line break anywhere.
    std::string ToJson() const;
    // Replaces the object by the parsed one; false (object unchanged) for text that is no
    // JSON. A JSON value that is not an object raises Poco::BadCastException.
    bool FromJson(const std::string& text);

private:
    mutable std::mutex m_mutex;
    Poco::JSON::Object::Ptr m_object;
};
