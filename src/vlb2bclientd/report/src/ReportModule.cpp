/*
 * Moves report pages from disk to the management server, one page per post. sync_setting obtains
 * the connection and calls SendReport until a page yields nothing, a post fails or the limit is
 * reached. SendReport has load_setting fill the settings manager's report queue, drains it through
 * ToMessage, and deletes the page only after the post succeeded. The queue is only a working copy,
 * so whatever was popped before a failure is read again from the page. delete_page names no page:
 * it relies on the load just before it, so no other load may come between the two.
 */
#include "vlb2bclientd/ReportModule.h"

#include "vlb2bclientd/B2BIds.h"

#include "managementproto/ProtoEnum.h"
#include "vlavclientintf/KeyTables.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>

#include <algorithm>
#include <vector>

namespace B2B {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
using VELTRA::ProtoEnum::SetEnumChecked;
using VELTRA::ReportKeys;

const std::string ReportModule::ReportPath = "veltra/hqs/api/linux/report";

// The folder is later joined to page names by plain concatenation, which is why it has to end in a
// slash.
ReportModule::ReportModule(std::string folder)
    : m_pages(folder.empty() ? Veltra::SystemPath("/var/log/veltra/") : std::move(folder), PagePrefix, PageSize),
      m_logger(Poco::Logger::get("ReportModule"))
{
}

// Without a host the settings manager stays null. load_setting and sync_setting then return false
// instead of using it.
void ReportModule::init(IHost* host)
{
    m_host = host;
    m_settingsManager = host ? host->get_settings_manager() : nullptr;
}

// Only raises the flag. SendReport looks at it before each record and again before the post,
// sync_setting before each page; nothing here lowers it again.
void ReportModule::stop() { m_stopping = true; }

unsigned int ReportModule::get_type_id() { return ModuleId::RPRT; }

bool ReportModule::load_setting()
{
    // Asked anew at each load, so the module follows the manager that the host has now and not the
    // one seen in init.
    if (m_host)
        m_settingsManager = m_host->get_settings_manager();
    if (!m_settingsManager)
        return false;
    return m_pages.load_page(*m_settingsManager->ReportQueue());
}

// Counting is not a passive look: it loads a page into the shared queue first. A failed load
// counts as 0.
unsigned int ReportModule::get_cached_report_count()
{
    if (!load_setting())
        return 0;
    return static_cast<unsigned int>(m_settingsManager->ReportQueue()->size());
}

bool ReportModule::deletereport() { return m_pages.delete_page(); }

// Only an unknown type rejects the whole report. Other fields with unknown values are left unset.
// mutable_avr, mutable_wfr and mutable_sfr create their part on first use, so they are called only
// when there is a value to put in.
std::optional<ReportMsg> ReportModule::ToMessage(VELTRA::ISettings& report)
{
    const auto text = [&](int key) { return report.getString(ReportKeys.at(key), ""); };
    ReportMsg message;
    // Every enumeration value comes from a page file: checked before it is set.
    if (!SetEnumChecked(message, &ReportMsg::set_type, report.getEnum(ReportKeys.at(VELTRA::ReportKeyType), 0),
                        &pb::ReportType_IsValid))
        return std::nullopt;
    message.set_date(text(VELTRA::ReportKeyDate));
    message.set_sender(report.getUInt32(ReportKeys.at(VELTRA::ReportKeySender), 0));
    message.set_state(report.getEnum(ReportKeys.at(VELTRA::ReportKeyState), 0));
    message.set_extended_data(text(VELTRA::ReportKeyExtendedData));
    message.set_user_name(text(VELTRA::ReportKeyUserName));
    // A missing engine is read as 1, while a present but unknown one, such as 77, leaves the field
    // unset. The result is ignored on purpose of that difference: the report still goes out.
    SetEnumChecked(message, &ReportMsg::set_engine, report.getEnum(ReportKeys.at(VELTRA::ReportKeyEngines), 1),
                   &pb::EngineType_IsValid);
    message.set_transaction_guid(text(VELTRA::ReportKeyTransactionGUID));
    message.set_user_ip(text(VELTRA::ReportKeyUserIp));

    const std::string fileName = text(VELTRA::ReportKeyFileName);
    if (!fileName.empty()) {
        auto* av = message.mutable_avr();
        const std::string quarantined = text(VELTRA::ReportKeyQuarantineFile);
        av->set_file_name(fileName);
        av->set_virus_name(text(VELTRA::ReportKeyVirusName));
        av->set_quar_file(quarantined);
        av->set_archive_name(text(VELTRA::ReportKeyArchiveName));
        // Derived from the path, not read from a key: "/q/1" gives true, an empty path gives false
        // while quar_file is still set, to an empty string.
        av->set_quarantined(!quarantined.empty());
    }

    const unsigned int blocked = report.getEnum(ReportKeys.at(VELTRA::ReportKeyBlockedReason), 0);
    const std::string url = text(VELTRA::ReportKeyURL);
    const std::string detail = text(VELTRA::ReportKeyDetailedString);
    if (!url.empty())
        message.mutable_wfr()->set_url(url);
    // 0 stands for "not blocked". The range is checked before the cast because the number comes
    // from a page file.
    if (blocked != 0 && pb::BlockedCodes_IsValid(static_cast<int>(blocked))) {
        message.mutable_wfr()->set_blocked_reason(static_cast<pb::BlockedCodes>(blocked));
        // The reason goes into both parts, so a blocked URL report also carries an sfr part that
        // holds nothing else.
        message.mutable_sfr()->set_blocked_reason(static_cast<pb::BlockedCodes>(blocked));
    }
    if (!detail.empty())
        message.mutable_wfr()->set_detailed_str(detail);

    const std::string from = text(VELTRA::ReportKeyFromSender);
    const std::string senderEmail = text(VELTRA::ReportKeySenderEmail);
    // Either value is enough to set both fields; the missing one goes out as an empty string.
    if (!from.empty() || !senderEmail.empty()) {
        message.mutable_sfr()->set_from_sender(from);
        message.mutable_sfr()->set_sender_email(senderEmail);
    }
    const std::string subject = text(VELTRA::ReportKeyEmailSubject);
    if (!subject.empty())
        message.mutable_sfr()->set_email_subject(subject);
    const std::string score = text(VELTRA::ReportKeySpamScore);
    if (!score.empty())
        message.mutable_sfr()->set_spam_score(score);
    const std::string recipient = text(VELTRA::ReportKeyReceiptEmail);
    if (!recipient.empty())
        message.mutable_sfr()->add_rcpt_email(recipient);
    return message;
}

std::string ReportModule::oldestPage()
{
    std::vector<std::string> pages;
    m_pages.search_file_in_path(PagePrefix, pages);
    // Sorting by name is sorting by age, since date and counter have a fixed width:
    // report-20240101-0002 comes before report-20240102-0001.
    std::sort(pages.begin(), pages.end());
    return pages.empty() ? std::string() : pages.front();
}

void ReportModule::setAsideUnreadable(const std::string& page)
{
    std::vector<std::string> pages;
    m_pages.search_file_in_path(PagePrefix, pages);
    std::sort(pages.begin(), pages.end());
    // The page reader started a newer page and left this one in place, though it is not
    // empty: none of its records could be read. Left where it is, it would stay the oldest
    // page for ever and hold back every page after it.
    const std::string path = m_pages.folder() + page;
    try {
        // A lone page may be the one the daemon is writing to, an empty one is simply not filled
        // yet, and a page that is no longer the oldest holds nothing back. None of these is
        // renamed.
        if (pages.size() < 2 || pages.front() != page || Poco::File(path).getSize() == 0)
            return;
        Poco::File(path).renameTo(m_pages.folder() + UnreadablePrefix + page);
        m_logger.error(Poco::format("ReportModule: no record of %s could be read; kept as %s%s", path,
                                    std::string(UnreadablePrefix), page));
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("ReportModule: cannot set aside %s: %s", path, e.displayText()));
    }
}

int ReportModule::SendReport(const std::shared_ptr<VELTRA::IConnectorWrapper>& connection)
{
    auto* queue = m_settingsManager ? m_settingsManager->ReportQueue() : nullptr;
    // Taken before the load, which may itself start a newer page. Only a page that existed
    // beforehand can be the one whose records failed to read.
    const std::string oldest = oldestPage();
    if (!load_setting() || !queue || queue->empty()) {
        if (!oldest.empty() && queue && queue->empty())
            setAsideUnreadable(oldest);
        m_logger.information("ReportModule::SendReport() no report to send");
        return 0;
    }
    pb::Linux::ClientReportMsg reports;
    int count = 0;
    std::shared_ptr<VELTRA::ISettings> report;
    while (!queue->empty()) {
        // Returning 0 leaves the page on disk, so the records already popped are not lost.
        if (m_stopping)
            return 0;
        if (!queue->try_pop(report) || !report)
            continue;
        m_logger.information(Poco::format("ReportModule::SendReport() reportptr = %s", report->debugString()));
        const auto message = ToMessage(*report);
        if (!message) {
            m_logger.warning(Poco::format("ReportModule::SendReport() report type %u is not known; report left out",
                                          report->getEnum(ReportKeys.at(VELTRA::ReportKeyType), 0)));
            continue;
        }
        std::string serialised = message->SerializeAsString();
        if (!serialised.empty()) {
            reports.add_ser_reports(std::move(serialised));
            ++count;
        }
    }
    if (m_stopping)
        return 0;
    m_logger.information(Poco::format("find reports count %d", count));
    int result = 0;
    try {
        // The connection must not be null here; sync_setting checks it. Whatever the post throws
        // becomes -1, the same as a refusal.
        result = connection->Post(ReportPath.c_str(), reports.SerializeAsString());
    } catch (...) {
        m_logger.error("RException! by sending reports to hqs.");
        return -1;
    }
    if (result != 200) {
        m_logger.error(Poco::format("send_ret = %d", result));
        return -1;
    }
    if (!m_pages.delete_page())
        m_logger.error("remove sent log failed.");
    return count;
}

bool ReportModule::sync_setting()
{
    const auto module = m_host ? m_host->get_module_from_id(ModuleId::HQSC) : nullptr;
    if (!module) {
        m_logger.error("MID_REPORT nullptr.");
        return false;
    }
    auto* b2b = dynamic_cast<IB2BModule*>(module.get());
    if (!b2b) {
        m_logger.error("no ib2bmodule interface");
        return false;
    }
    const auto connection = b2b->Connection();
    if (!connection) {
        m_logger.error("no HQS connection");
        return false;
    }
    int limit = DefaultMaxReports;
    if (const auto config = m_settingsManager ? m_settingsManager->Setting(GroupId::CB2B) : nullptr)
        limit = config->getInt32("MaxConcurrentDetectionSync", DefaultMaxReports);
    // Checked before the first SendReport, because even a load can start a new page on disk.
    if (limit < 1)
        return true;
    int sum = 0;
    while (true) {
        if (m_stopping)
            return true;
        const int sent = SendReport(connection);
        if (sent < 0)
            return false;
        if (sent == 0)
            return true;
        // The limit is compared after whole pages, so it can be exceeded: with 100 and pages of
        // 60, the sum goes 60, 120, and then the loop stops.
        sum += sent;
        if (sum >= limit)
            return true;
    }
}

} // namespace B2B
