#pragma once
// Type 4, on-access daemon to client daemon: one detection, with the path of the file, the
// scan server's answer (a scan result line) and the user id of the process that opened
// the file: {"FileName":"/a","ReportResponse":"INFECTED\t...","UserID":501}. The path and
// the answer (which names the path) are bytes: one that is not UTF-8 goes as its shown form
// and its Base64 ("FileNameBase64", "ReportResponseBase64"), see JsonMessage.
#include "vlesprotocol/JsonMessage.h"

namespace VELTRA::CommunicationProtocol::RealTimeProtection {

class ReportMessage : public JsonMessage {
public:
    ReportMessage();
    void UserID(unsigned userId);
    void FileName(const std::string& fileName);
    void ReportResponse(const std::string& response);
    unsigned UserID();
    std::string FileName();
    std::string ReportResponse();

private:
    const std::string m_userIdKey;
    const std::string m_fileNameKey;
    const std::string m_reportResponseKey;
};

} // namespace VELTRA::CommunicationProtocol::RealTimeProtection
