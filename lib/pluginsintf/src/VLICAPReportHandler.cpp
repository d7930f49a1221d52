/*
 * Turns the JSON text of a web filter event into a settings report keyed by ReportKeys.
 * fromReportStr parses the text, lets the reason choose between a virus report and a blacklist
 * report, then adds the user and the time to either. The helpers fill in the same report object,
 * so whatever they leave unset is simply absent from the result. A text that does not parse still
 * yields a report, marked invalid, and not null.
 */
#include "pluginsintf/VLICAPReportHandler.h"

#include "pluginsintf/PluginReportTags.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/ObjectContainer.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Timestamp.h>

#include <cstring>

namespace VELTRA {

namespace {

const std::string& Key(ReportKeysEnum key) { return ReportKeys.at(key); }

// The member's text when it exists and is a string.
bool StringMember(const rapidjson::Document& document, const char* name, std::string& value)
{
    // FindMember may be called on an object only, so a top level such as [1,2] has to be turned
    // away first.
    if (!document.IsObject())
        return false;
    const auto it = document.FindMember(name);
    if (it == document.MemberEnd() || !it->value.IsString())
        return false;
    // The explicit length keeps what follows an embedded NUL, which JSON text can carry as an
    // escape.
    value.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

} // namespace

std::shared_ptr<ISettings> VLICAPReportHandler::new_report() const { return std::make_shared<MapSetting>(ReportKeys); }

std::shared_ptr<ISettings> VLICAPReportHandler::fromReportStr(const std::string&, const std::string& url,
                                                              const std::string& json)
{
    auto report = new_report();
    report->setUInt32(Key(ReportKeySender), WebFilterSender);
    rapidjson::Document document;
    // Iterative parsing: a deeply nested text from a peer cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    // Returns before user and date are set: an invalid report holds just the sender set above, its
    // type and state 32.
    if (document.HasParseError()) {
        report->setEnum(Key(ReportKeyType), InvalidReport);
        report->setUInt32(Key(ReportKeyState), 32);
        m_logger.error(" doc parse for VLICAP report failed.");
        return report;
    }
    std::string reason;
    // A reason that is missing or no string leaves the report without type and state, while user
    // and date are still added.
    if (StringMember(document, JSON_REASON_TAG, reason)) {
        if (reason == JSON_VIR_TAG)
            addVirInfoToReport(report, url, document);
        else
            addBlInfoToReport(report, url, reason);
    }
    std::string user;
    // The client address stands in for a missing or empty user name. If it is missing too, user
    // stays empty and the key is not set.
    if (!StringMember(document, JSON_USERNAME_TAG, user) || user.empty())
        StringMember(document, JSON_CLIENT_IP_TAG, user);
    if (!user.empty())
        report->setString(Key(ReportKeyUserName), user);
    try {
        // Poco formats a Timestamp in UTC, which is what the appended Z states.
        report->setString(Key(ReportKeyDate), Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y-%m-%dT%H:%M:%S") + "Z");
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("can not get time of the day %s", e.displayText()));
    }
    return report;
}

void VLICAPReportHandler::addVirInfoToReport(const std::shared_ptr<ISettings>& report, const std::string& url,
                                             const rapidjson::Document& document)
{
    // Type and state come before the info is looked at, so an event without usable info is still
    // reported as a virus with state 29.
    report->setEnum(Key(ReportKeyType), UrlVirusReport);
    report->setUInt32(Key(ReportKeyState), 29);
    std::string info;
    if (!StringMember(document, JSON_INFO_TAG, info))
        return;
    const auto result = ObjectContainer::ScanResult::fromString(url, info, false);
    // The count check guards at(0). Only the first finding is reported; an info of "OK" adds
    // neither virus name nor file name.
    if (result && result->state() != ObjectContainer::ScanResult::OK && result->count() > 0) {
        report->setString(Key(ReportKeyVirusName), result->at(0).virus());
        report->setString(Key(ReportKeyFileName), url);
    }
}

void VLICAPReportHandler::addBlInfoToReport(const std::shared_ptr<ISettings>& report, const std::string& url,
                                            const std::string& reason)
{
    report->setString(Key(ReportKeyURL), url);
    report->setEnum(Key(ReportKeyType), UrlBlacklistReport);
    report->setUInt32(Key(ReportKeyState), getStateFromStr(reason));
    // fromReportStr sends the virus reason to addVirInfoToReport, so reports built through it get
    // 2 here.
    report->setEnum(Key(ReportKeyBlockedReason), static_cast<int>(getBlockedEnumFromStr(reason)));
}

unsigned int VLICAPReportHandler::getStateFromStr(const std::string& reason) const
{
    struct Mapping {
        const char* reason;
        unsigned int state;
    };
    static const Mapping states[] = {
        {JSON_VIR_TAG, 2},
        {JSON_BL_TAG, 30},
        {JSON_ADM_CLIENT_IP_BLOCK_TAG, 88},
        {JSON_ADM_DOMAIN_BLOCK_TAG, 86},
        {JSON_ADM_BLOCK_TAG, 86},
        {JSON_ADM_MIME_BLOCK_TAG, 87},
    };
    for (const auto& mapping : states)
        if (reason == mapping.reason)
            return mapping.state;
    // The comparison is exact and case-sensitive, so "Virus" ends here like any unknown reason and
    // gets the same state as JSON_BL_TAG.
    return 30;
}

unsigned int VLICAPReportHandler::getBlockedEnumFromStr(const std::string& reason) const
{
    return reason == JSON_VIR_TAG ? 1 : 2;
}

std::string VLICAPReportHandler::toProtoSerRepRecord(const std::string& text) { return text; }

} // namespace VELTRA
