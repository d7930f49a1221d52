/*
 * Turns one line from a scanner into a report, runs the configured action on the detected file and
 * queues on-access reports for the user concerned. fromReportStr splits the line and gives it to a
 * registered plugin handler or else to fromStringScanner. The report's state is first written from
 * the scan result, then avAction may overwrite it with the outcome of the action. Queueing for the
 * user comes last, so the queued report already has its final state.
 */
#include "vlavclientd/ReportIntake.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/IScanModule.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavcommon/FileNameText.h"
#include "vlavcommon/LogText.h"
#include "vlavclientd/PeerFileAccess.h"
#include "vlavclientd/PeerTextBounds.h"
#include "vlavclientd/ReportParser.h"
#include "pluginsintf/PluginsReportsReg.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/ObjectContainer.h"
#include "vlavquarantine/SOAInodeCache.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/UUIDGenerator.h>

using namespace VELTRA;

namespace {

const std::string& Key(ReportKeysEnum key) { return ReportKeys.at(key); }

// Report states the file action writes.
enum ActionOutcome : int {
    // The same number StateOf gives for CURED, so a file cured by the scan and one cured by the
    // action read alike.
    Disinfected = 3,
    DisinfectionFailed = 4,
    DisinfectionFailedQuarantined = 7,
    Deleted = 5,
    Quarantined = 6,
    ActionFailed = 19,
};

// Sender and report type by the sender's prefix.
struct SenderKind {
    const char* prefix;
    int sender;
    int reportType;
};
constexpr SenderKind SenderKinds[] = {{"SOD", 0, 1}, {"SOA", 1, 1}, {"SMB", 3, 2}};
// Used for a sender whose prefix is not in SenderKinds, such as a job id; its report type stays 1.
constexpr int OtherSender = 22;

// Without a dash, find gives npos and the whole sender is the prefix: "SOA-501" and "SOA" both
// give "SOA".
std::string PrefixOf(const std::string& sender) { return sender.substr(0, sender.find('-')); }

bool IsSettingsPrefix(const std::string& prefix) { return prefix == "SOA" || prefix == "SOD" || prefix == "SMB"; }

int StateOf(ObjectContainer::State state)
{
    switch (state) {
    case ObjectContainer::ScanResult::CURED:
        return 3;
    case ObjectContainer::ScanResult::INFECTED:
        return 2;
    case ObjectContainer::ScanResult::SUSPICIOUS:
        return 1;
    default:
        return 0;
    }
}

} // namespace

ReportIntake::ReportIntake(IHost* host, ReportFileActionsFor fileActions, std::size_t userQueueLimit)
    : m_host(host),
      m_fileActions(fileActions ? std::move(fileActions) : DaemonReportFileActions(host)),
      m_userQueueLimit(userQueueLimit),
      m_logger(Poco::Logger::get("AVClient.Core.CommandTask"))
{
}

std::shared_ptr<ISettings> ReportIntake::fromReportStr(const std::string& line, std::optional<uid_t> peerUid,
                                                       const std::function<bool()>& cancelled)
{
    // Only the first two TABs split the line, so the rest may hold further TABs for the result
    // parser. A line with fewer than two is dropped with a null report.
    const std::size_t first = line.find('\t');
    if (first == std::string::npos)
        return nullptr;
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string::npos)
        return nullptr;
    std::string sender = line.substr(0, first);
    const std::string object = line.substr(first + 1, second - first - 1);
    const std::string rest = line.substr(second + 1);
    if (auto handler = PluginsReportsReg::instance().create(sender))
        return handler->fromReportStr(sender, object, rest);
    return fromStringScanner(sender, object, rest, peerUid, cancelled);
}

std::shared_ptr<ISettings> ReportIntake::fromStringScanner(std::string& sender, const std::string& object,
                                                           const std::string& rest, std::optional<uid_t> peerUid,
                                                           const std::function<bool()>& cancelled)
{
    std::shared_ptr<ISettings> report = std::make_shared<MapSetting>(ReportKeys);
    const auto result = ObjectContainer::ScanResult::fromString(object, rest, false);
    if (!result) {
        m_logger.error(Poco::format("faile to parse scan server response %s", LogText::Clip(rest)));
        return nullptr;
    }
    // The on-access sender escapes the path (a TAB in it would split the line); the row
    // shows a name that is no text in a form every reader takes, and the action opens the
    // file itself. An on-access detection is of any user's file, so its shown name (up to
    // four times as long as a name near PATH_MAX) is bounded like a user's report path.
    const bool onAccess = PrefixOf(sender) == "SOA";
    // Two forms of the name are kept apart from here on: file is the path the action opens, shown
    // is text for the report row only. Passing the shown form to avAction could miss the file,
    // because it may be rewritten or cut.
    const std::string file = onAccess ? LogText::Unescape(object) : object;
    const std::string shown = FileNameText::Shown(file);
    report->setString(Key(ReportKeyFileName), onAccess ? PeerTextBounds::CutShown(shown, PeerTextBounds::PathBytes) : shown);
    // Only the first finding names the virus, even when the result holds several.
    if (result->count() > 0)
        report->setString(Key(ReportKeyVirusName), result->at(0).virus());
    const bool inArchive = result->packLevel() != 0;

    const std::string prefix = PrefixOf(sender);
    int senderCode = OtherSender;
    int reportType = 1;
    // A sender "SMB-x" gets sender code 3 and report type 2; a prefix not found keeps code 22 and
    // type 1. The type matters later, as ReportStorageCycle makes database rows for type 1 only.
    for (const auto& kind : SenderKinds) {
        if (prefix == kind.prefix) {
            senderCode = kind.sender;
            reportType = kind.reportType;
        }
    }
    report->setInt32(Key(ReportKeySender), senderCode);
    report->setEnum(Key(ReportKeyType), reportType);
    std::string userText;
    // The text after the dash names the user and is kept before sender is overwritten. "SOA-501"
    // leaves userText "501" and gives the report a profile id of "SOA-" plus a random UUID, so
    // each on-access report has its own id. The prefix must stay SOA, because avAction and the
    // storage cycle both look for it.
    if (prefix == "SOA") {
        const std::size_t dash = sender.find('-');
        userText = dash == std::string::npos ? std::string() : sender.substr(dash + 1);
        sender = "SOA-" + Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    }
    report->setString(Key(ReportKeyProfileID), sender);
    // A failure to format the time is only logged; the report goes on without this date.
    try {
        report->setString(Key(ReportKeyDate),
                          Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT));
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("can not set report timestamp. %s", e.displayText()));
    }
    report->setInt32(Key(ReportKeyState), StateOf(result->state()));
    if (reportType == 1 || reportType == 2) {
        // Other senders get an empty check, as only on-access files are remembered by the sender
        // for comparison.
        const auto onlyFile = prefix == "SOA" ? OnAccessDetection(userText) : IReportFileActions::FileCheck();
        avAction(report, file, sender, inArchive, peerUid, onlyFile);
    }

    if (prefix == "SOA") {
        const int uid = onAccessUser(userText, peerUid);
        auto settings = m_host ? m_host->get_settings_manager() : nullptr;
        // A uid of -1 from onAccessUser means no user queue gets the report; it is still returned
        // to the caller.
        if (settings && uid >= 0) {
            PushToUserQueue(*settings->GuiReportQueue(uid), report, m_userQueueLimit, cancelled);
        }
    }
    return report;
}

// Builds the check that the file about to be changed is the one reported. A qualifier that is no
// number counts as user 0, so the lookup then finds only files remembered for user 0.
IReportFileActions::FileCheck ReportIntake::OnAccessDetection(const std::string& qualifier)
{
    int reported = 0;
    if (!Poco::NumberParser::tryParse(qualifier, reported))
        reported = 0;
    // The on-access sender remembers each file it reports (device, inode and the user it
    // reports for) just before it sends the report; a path that leads elsewhere by now
    // (a folder swapped meanwhile) leads to a file it did not remember.
    return [reported](const struct stat& file) {
        // The lookup takes the reported user from the st_uid field, so the file's real owner is
        // replaced in a copy: for "501" the device and inode stay and st_uid becomes 501.
        struct stat record = file;
        record.st_uid = static_cast<uid_t>(reported);
        return SOAInodeCache::instance().hasDuplicateReport(record);
    };
}

// Decides whose queue gets an on-access report. Root may name the user: "501" from root gives 501,
// and text that is no number gives 0. An ordinary peer gets its own uid whatever it names: user
// 501 naming "502" gives 501 and a warning. An unknown peer gives -1.
int ReportIntake::onAccessUser(const std::string& qualifier, std::optional<uid_t> peerUid)
{
    int uid = 0;
    if (!Poco::NumberParser::tryParse(qualifier, uid))
        uid = 0;
    if (peerUid && *peerUid == 0)
        return uid;
    // An ordinary user's on-access report never reaches another user's tray.
    if (!peerUid) {
        m_logger.warning("on-access report of an unknown user is not queued for a user");
        return -1;
    }
    // The sign is tested first, because a negative number cast to uid_t would wrap to a large one
    // and could equal a real uid.
    if (uid < 0 || static_cast<uid_t>(uid) != *peerUid)
        m_logger.warning(Poco::format("on-access report of user %u named user %s; queued for user %u",
                                      static_cast<unsigned>(*peerUid), LogText::Clip(qualifier),
                                      static_cast<unsigned>(*peerUid)));
    return static_cast<int>(*peerUid);
}

// Gives the user whose rights apply to the file action. Only a report from root is looked up
// further: if it belongs to a local job with UserID 501, the result is 501, so MayChange is asked
// about that user and not about root. Without a host, a scan module or a matching local job the
// peer's uid stays.
std::optional<uid_t> ReportIntake::actingUser(const std::string& jobId, std::optional<uid_t> peerUid)
{
    if (!peerUid || *peerUid != 0 || !m_host)
        return peerUid;
    auto scan = std::dynamic_pointer_cast<IScanModule>(m_host->get_module_from_id(ModuleId::SCOS));
    auto job = scan ? scan->find_job(jobId) : nullptr;
    if (!job || !job->getBool(JobSettingKeys.at(33), false)) // "IsLocalJob"
        return peerUid;
    const int user = job->getInt32(JobSettingKeys.at(34), 0); // "UserID"
    if (user == 0)
        return peerUid;
    // A user id that is none gives no rights at all.
    return user > 0 ? std::optional<uid_t>(static_cast<uid_t>(user)) : std::nullopt;
}

// Returning early has two meanings. An empty path, a vanished file or missing rights set
// ActionFailed; a CURING sender, an action outside 1 to 3 or a state that is no detection keeps
// the state from the scan. The existence test comes before the settings are read, so a vanished
// file is marked failed whichever action is configured.
void ReportIntake::avAction(std::shared_ptr<ISettings>& report, std::string file, std::string sender, bool inArchive,
                            std::optional<uid_t> peerUid, const IReportFileActions::FileCheck& onlyFile)
{
    const std::string prefix = PrefixOf(sender);
    if (prefix == "CURING")
        return;
    std::string actionKey = prefix;
    // The settings groups are found by prefix, but a job is found by its full id, so any other
    // sender is used whole as the key and as the transaction id. From here peerUid is the acting
    // user, for the rights check and for the file operation alike.
    if (!IsSettingsPrefix(prefix)) {
        actionKey = sender;
        report->setString(Key(ReportKeyTransactionGUID), sender);
        peerUid = actingUser(sender, peerUid);
    }
    if (file.empty()) {
        report->setInt32(Key(ReportKeyState), ActionFailed);
        return;
    }
    bool exists = false;
    try {
        // exists() can throw, for instance on a path it may not search; exists then stays false
        // and the file counts as gone.
        exists = Poco::File(file).exists();
    } catch (const Poco::Exception&) {
    }
    if (!exists) {
        m_logger.error(Poco::format("File %s of report no longer exists. No action will be performed.",
                                    LogText::Clip(file)));
        report->setInt32(Key(ReportKeyState), ActionFailed);
        return;
    }
    ReportParser parser(m_host ? m_host->get_settings_manager() : nullptr, m_host);
    const unsigned int action =
        inArchive ? parser.getArchiveAction(actionKey, false) : parser.getFileAction(actionKey, false);
    m_logger.information(Poco::format("file action from the report %u", action));
    // 1 cures, 2 deletes and 3 quarantines. ReportParser gives 0 when nothing is configured, which
    // ends here too.
    if (action < 1 || action > 3)
        return;
    // Only a detection is acted on: a report of a clean or unscanned file leaves it alone.
    const int state = report->getInt32(Key(ReportKeyState), 0);
    // The numbers are those of StateOf: 1 suspicious, 2 infected, 3 cured by the scan.
    if (state != 1 && state != 2 && state != 3)
        return;
    if (!PeerFileAccess::MayChange(file, peerUid)) {
        m_logger.warning(Poco::format("file action %u refused: user %s may not change %s", action,
                                      peerUid ? std::to_string(*peerUid) : std::string("unknown"), LogText::Clip(file)));
        report->setInt32(Key(ReportKeyState), ActionFailed);
        return;
    }
    const std::string virus = report->getString(Key(ReportKeyVirusName), "");
    const auto fileActions = m_fileActions(peerUid);
    // The check must be set before an action runs, and on this same object, since the factory
    // makes a new one for each call.
    fileActions->ActOnlyOn(onlyFile);
    // The outcome of an action that failed: the action's own failure state, unless it left
    // the file alone on purpose; then the report keeps what was detected.
    const auto failed = [&](int state) {
        const auto declined = fileActions->LastDeclined();
        if (declined == IReportFileActions::Declined::No) {
            report->setInt32(Key(ReportKeyState), state);
            return;
        }
        const char* why = declined == IReportFileActions::Declined::ProductFile ? "one of the installation's own files"
                          : declined == IReportFileActions::Declined::Interrupted
                              ? "the daemon stopped before the action was done"
                              : "not the file that was detected";
        m_logger.information(
            Poco::format("report of %s stored without a file action: %s", LogText::Clip(file), std::string(why)));
    };
    switch (action) {
    case 1: {
        static const std::map<std::string, std::string> options{{"common.Engines", "0"},
                                                                {"common.Disinfect", "1"},
                                                                {"common.FileTypes", "0"},
                                                                {"common.Heuristic", "1"},
                                                                {"common.ScanArchives", "1"}};
        // The action may change file, and that change is the only sign that a failed cure still
        // ended in quarantine. If "/tmp/a" goes in and another path comes out, the state is 7 and
        // that path is stored as the quarantine file. An unchanged path means the file was left in
        // place.
        const std::string original = file;
        if (fileActions->execCureFile(options, file, virus, sender)) {
            report->setInt32(Key(ReportKeyState), Disinfected);
        } else if (file != original) {
            report->setInt32(Key(ReportKeyState), DisinfectionFailedQuarantined);
            report->setString(Key(ReportKeyQuarantineFile), file);
        } else if (fileActions->LastDeclined() == IReportFileActions::Declined::NoCureProfile) {
            // No cure was tried: the file is as it was.
            report->setInt32(Key(ReportKeyState), DisinfectionFailed);
        } else {
            // No backup copy could be made, or the file may not go: it is as it was.
            failed(ActionFailed);
        }
        break;
    }
    case 2:
        if (fileActions->execDeleteFile(file))
            report->setInt32(Key(ReportKeyState), Deleted);
        else
            failed(ActionFailed);
        break;
    case 3:
        if (fileActions->execMoveToQuarantine(file, virus, sender)) {
            report->setInt32(Key(ReportKeyState), Quarantined);
            // After success file holds what the action wrote into it, no longer the detected path.
            report->setString(Key(ReportKeyQuarantineFile), file);
        } else {
            failed(ActionFailed);
        }
        break;
    }
}
