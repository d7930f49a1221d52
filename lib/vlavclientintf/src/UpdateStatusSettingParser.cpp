/*
 * Translates Base64 status texts for signature and program updates into the shared
 * UpdateStatusSetting, and writes the signature status back out. Signature status is a list with
 * record 0 for EngineA and record 1 for EngineB, while program status is a single record. Each
 * parse decodes, feeds its own long-lived setting object and only then copies fields to the value,
 * so a failed step leaves the value alone. Both parses write the same status and last-update
 * fields, so the later call decides what they show.
 */
#include "vlavclientintf/UpdateStatusSettingParser.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/LogText.h"

#include <Poco/Format.h>

namespace VELTRA {

namespace {
// at() throws for an index outside the table, so a shortened table fails loudly instead of
// yielding a wrong key.
const std::string& Key(std::size_t index) { return UpdateStatusSettingKeys.at(index); }
// Positions in UpdateStatusSettingKeys.
constexpr std::size_t kName = 0, kVersion = 2, kStatus = 3, kLastSuccess = 4, kSignatureStamp = 7;
} // namespace

// A null status object is replaced by a default one, which lets the methods use both without a
// test. The value may be null and is tested in each method that uses it.
UpdateStatusSettingParser::UpdateStatusSettingParser(std::shared_ptr<UpdateStatusSetting> value,
                                                     std::shared_ptr<ISettings> sigStatus,
                                                     std::shared_ptr<ISettings> pgmStatus)
    : m_value(std::move(value))
    , m_sigStatus(sigStatus ? std::move(sigStatus) : CreateUpdateStatusSettingPtr())
    , m_pgmStatus(pgmStatus ? std::move(pgmStatus) : CreateProgramUpdateStatusSettingPtr())
    , m_logger(Poco::Logger::get("UpdateStatusSettingParser"))
{
}

// Repeated, because the text carries one record per engine, joined by the repeated-setting
// separator.
std::shared_ptr<ISettings> UpdateStatusSettingParser::CreateUpdateStatusSettingPtr()
{
    return std::make_shared<RepeatedSetting>(UpdateStatusSettingKeys);
}

// A plain map is enough here, since the program status is read by key and not by index.
std::shared_ptr<ISettings> UpdateStatusSettingParser::CreateProgramUpdateStatusSettingPtr()
{
    return std::make_shared<MapSetting>(UpdateStatusSettingKeys);
}

// Joins version and signature stamp for display: version 7.1 with stamp 123 gives 7.1(123), and
// without a stamp just 7.1.
std::string UpdateStatusSettingParser::ParseEngineVersionWithIndex(std::shared_ptr<ISettings> status,
                                                                   unsigned int index)
{
    // An empty version ends the work at once, so a stamp is never shown on its own.
    const std::string version = status->getRepeatedString(Key(kVersion), index, "");
    if (version.empty())
        return version;
    const std::string stamp = status->getRepeatedString(Key(kSignatureStamp), index, "");
    return stamp.empty() ? version : version + "(" + stamp + ")";
}

// An engine without a record gets an empty version, but status and last update are left as they
// were when there is no record at all.
bool UpdateStatusSettingParser::ParseSigUpdateStatus(const std::string& text)
{
    if (text.empty()) {
        m_logger.error("input message is empty");
        return false;
    }
    if (!m_value) {
        m_logger.error("update status setting is nullptr");
        return false;
    }
    const std::string decoded = FastBase64::Decode(text);
    if (decoded.empty()) {
        m_logger.error(Poco::format("failed to decode message >%s<", LogText::Size(text)));
        return false;
    }
    // The text goes into the object kept since construction. With the default RepeatedSetting a
    // text shorter than the last one leaves the surplus records in place, so the count below can
    // exceed the number of records just received.
    if (!m_sigStatus->fromString(decoded)) {
        m_logger.error(Poco::format("failed to parse message >%s<", LogText::Size(decoded)));
        return false;
    }
    const std::size_t n = m_sigStatus->getSettingsCount();
    m_value->VersionEngineA(n >= 1 ? ParseEngineVersionWithIndex(m_sigStatus, 0) : std::string());
    m_value->VersionEngineB(n >= 2 ? ParseEngineVersionWithIndex(m_sigStatus, 1) : std::string());
    if (n >= 1) {
        // The overall status is taken from record 0 alone, and a missing status reads as 0.
        m_value->StatusUpdateDB(static_cast<int>(m_sigStatus->getRepeatedUInt32(Key(kStatus), 0, 0)));
        // The time in record 1 wins and record 0 is the fallback. With two records where only
        // record 0 has a time, that time is used; if both are empty, the field is cleared.
        std::string last = n >= 2 ? m_sigStatus->getRepeatedString(Key(kLastSuccess), 1, "") : std::string();
        if (last.empty())
            last = m_sigStatus->getRepeatedString(Key(kLastSuccess), 0, "");
        m_value->LastUpdateDB(last);
    }
    return true;
}

bool UpdateStatusSettingParser::ParsePgmUpdateStatus(const std::string& text)
{
    if (text.empty()) {
        m_logger.error("input is empty");
        return false;
    }
    if (!m_value) {
        m_logger.error("update status setting is nullptr");
        return false;
    }
    const std::string decoded = FastBase64::Decode(text);
    if (decoded.empty()) {
        m_logger.error(Poco::format("failed to decode message >%s<", LogText::Size(text)));
        return false;
    }
    if (!m_pgmStatus->fromString(decoded)) {
        m_logger.error(Poco::format("failed to parse message >%s<", LogText::Size(decoded)));
        return false;
    }
    // A parsed text that lacks these keys resets the fields, to 0 and to an empty text.
    m_value->StatusUpdateDB(m_pgmStatus->getInt32(Key(kStatus), 0));
    m_value->LastUpdateDB(m_pgmStatus->getString(Key(kLastSuccess), ""));
    return true;
}

// Writes into the status object that the signature parse fills, so keys not set here, such as the
// update status, go out with the values of the last parsed text.
std::string UpdateStatusSettingParser::UpdateStatusSettingToString()
{
    if (!m_value) {
        m_logger.error("update status setting is nullptr");
        return {};
    }
    // Index 0 and 1 must match the order ParseSigUpdateStatus reads. The default RepeatedSetting
    // grows when index 1 is first written, so no earlier parse is needed.
    m_sigStatus->setRepeatedString(Key(kName), 0, "EngineA");
    m_sigStatus->setRepeatedString(Key(kName), 1, "EngineB");
    m_sigStatus->setRepeatedString(Key(kVersion), 0, m_value->VersionEngineA());
    m_sigStatus->setRepeatedString(Key(kVersion), 1, m_value->VersionEngineB());
    // The value holds a single time for both engines, so both records receive it and the parse
    // finds it whichever record it takes.
    m_sigStatus->setRepeatedString(Key(kLastSuccess), 0, m_value->LastUpdateDB());
    m_sigStatus->setRepeatedString(Key(kLastSuccess), 1, m_value->LastUpdateDB());
    const std::string text = m_sigStatus->toString();
    m_logger.information(Poco::format("Signature update status = >%s<", text));
    return FastBase64::Encode(text);
}

} // namespace VELTRA
