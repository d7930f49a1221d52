#pragma once
// Takes in the report lines of the command socket ("REPORT"): a plug-in's line goes to
// its registered handler; a scan-server result line becomes a report over the report
// keys, the file action configured for the detection is carried out on the reported file,
// and an on-access report also waits in its user's queue for the tray to fetch it.
//
// Peers: the daemon's own scan and on-access tasks connect as root. A line from an
// ordinary user (the GUI's on-demand scan) acts only on a file that user could change
// himself, and an on-access report of an ordinary user lands in his own queue only. The
// daemon's scan of a user's local job reports as root too: its file action acts for the
// job's user ("UserID"), as the job's own file actions do.
//
// A file name is stored in its shown form (FileNameText::Shown: escapes for a name that
// is no UTF-8 or holds a TAB), an on-access report's cut to PeerTextBounds::PathBytes
// with a mark (PeerTextBounds::CutShown); the action opens the file by the name itself. The on-access
// sender escapes the path it sends (LogText::Escape), which is undone here.
//
// An on-access report is acted on only when the file the action opens is the one the
// on-access side recorded when it sent the report (device and inode, through the
// on-access inode cache); otherwise the report is stored and no action follows. Nor is
// any action applied to the installation's own program, engine and signature files.
#include "vlavclientd/IHost.h"
#include "vlavclientd/IReportIntake.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/ReportFileActions.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ReportIntake : public IReportIntake {
public:
    // Most reports a user's on-access queue holds; the oldest go first.
    static constexpr std::size_t UserQueueLimit = UserReportQueueLimit;

    ReportIntake(IHost* host, ReportFileActionsFor fileActions, std::size_t userQueueLimit = UserQueueLimit);

    std::shared_ptr<VELTRA::ISettings> fromReportStr(const std::string& line, std::optional<uid_t> peerUid,
                                                     const std::function<bool()>& cancelled) override;

    // The report of a scan-server result line; may replace `sender` ("SOA" reports get a
    // profile id of their own).
    std::shared_ptr<VELTRA::ISettings> fromStringScanner(std::string& sender, const std::string& object,
                                                         const std::string& rest, std::optional<uid_t> peerUid,
                                                         const std::function<bool()>& cancelled);
    // Carries out the configured action on the report's file (`file`, the name itself,
    // of which the report holds the shown form) and records the outcome; with `onlyFile`,
    // only on a file it accepts (otherwise the report is stored as it is and no action
    // follows).
    void avAction(std::shared_ptr<VELTRA::ISettings>& report, std::string file, std::string sender, bool inArchive,
                  std::optional<uid_t> peerUid, const IReportFileActions::FileCheck& onlyFile = {});

private:
    // Accepts only a file the on-access side recorded when it sent its report for the
    // user the sender text names (the process-wide on-access inode cache).
    static IReportFileActions::FileCheck OnAccessDetection(const std::string& qualifier);
    // The user whose queue an on-access report joins.
    int onAccessUser(const std::string& qualifier, std::optional<uid_t> peerUid);
    // The user a job's file action acts for: the sending peer, except that a report root
    // sends for a user's local job acts for that user.
    std::optional<uid_t> actingUser(const std::string& jobId, std::optional<uid_t> peerUid);

    IHost* m_host;
    ReportFileActionsFor m_fileActions;
    const std::size_t m_userQueueLimit;
    Poco::Logger& m_logger;
};
