/*
 * Binds the typed accessors of the control messages to named members of the JSON object that
 * JsonMessage keeps. Paths and scan answers use its bytes accessors because they need not be
 * UTF-8; flags and numbers use the plain ones. The constructors fix the type number and the member
 * names but set no member, so a getter throws until its member has been set or deserialised.
 */
#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/ServiceShutdownMessage.h"

namespace VELTRA::CommunicationProtocol::RealTimeProtection {

ExcludePathMessage::ExcludePathMessage() : JsonMessage(EXCLUDE_PATH), m_excludePathKey("ExcludePath") {}

// An empty set still writes the member, as []; a message on which this was not called has no
// member at all, and reading its paths throws.
void ExcludePathMessage::ExcludePaths(const std::set<std::string>& paths)
{
    SetBytesArrayValue(m_excludePathKey, paths);
}

std::set<std::string> ExcludePathMessage::ExcludePaths() { return GetBytesArrayValue(m_excludePathKey); }

ChangeStatus::ChangeStatus() : JsonMessage(CHANGE_STATUS), m_enabledKey("Enabled") {}

void ChangeStatus::Enabled(bool enabled) { SetBooleanValue(m_enabledKey, enabled); }

bool ChangeStatus::Enabled() { return GetBooleanValue(m_enabledKey); }

CurrentStatus::CurrentStatus() : JsonMessage(CURRENT_STATUS), m_statusKey("Status") {}

void CurrentStatus::Status(RTPStatus status) { SetUIntValue(m_statusKey, static_cast<unsigned>(status)); }

CurrentStatus::RTPStatus CurrentStatus::Status()
{
    // Numbers above RUNNING fall back to NO_STATUS: 3 reads as RUNNING, 4 as NO_STATUS. A value
    // that does not convert to unsigned, such as -1, throws before the comparison.
    const unsigned value = GetUIntValue(m_statusKey);
    return value > RUNNING ? NO_STATUS : static_cast<RTPStatus>(value);
}

ReportMessage::ReportMessage()
    : JsonMessage(REPORT), m_userIdKey("UserID"), m_fileNameKey("FileName"), m_reportResponseKey("ReportResponse")
{
}

void ReportMessage::UserID(unsigned userId) { SetUIntValue(m_userIdKey, userId); }

void ReportMessage::FileName(const std::string& fileName) { SetBytesValue(m_fileNameKey, fileName); }

void ReportMessage::ReportResponse(const std::string& response) { SetBytesValue(m_reportResponseKey, response); }

unsigned ReportMessage::UserID() { return GetUIntValue(m_userIdKey); }

std::string ReportMessage::FileName() { return GetBytesValue(m_fileNameKey); }

std::string ReportMessage::ReportResponse() { return GetBytesValue(m_reportResponseKey); }

ServiceShutdownMessage::ServiceShutdownMessage() : JsonMessage(SERVICE_SHUTDOWN) {}

ClearCacheMessage::ClearCacheMessage() : JsonMessage(CLEAR_CACHE) {}

} // namespace VELTRA::CommunicationProtocol::RealTimeProtection
