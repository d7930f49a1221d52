/*
 * Carries out a report's file action by passing each request on to a VELTRA::FileOperation that
 * was set up for one peer. DaemonReportFileActions returns a factory, and each call of it builds a
 * fresh object, so the check given to ActOnlyOn and the answer of LastDeclined belong to a single
 * report. The caller sets the check first, then runs one action, then asks why it was declined.
 */
#include "vlavclientd/ReportFileActions.h"

#include "vlavclientd/PeerCallLimits.h"
#include "vlavclientd/QuarantineOwners.h"
#include "vlavquarantine/FileOperation.h"
#include "vlavquarantine/Requester.h"
#include "vlutil/SystemPath.h"

namespace {

class QuarantineFileActions : public IReportFileActions {
public:
    QuarantineFileActions(std::optional<uid_t> peerUid, IHost* host)
        : m_operation(Veltra::SystemPath("/private/var/veltra/qpath/"), VELTRA::Requester::Peer(peerUid))
    {
        // A disinfection under way must not hold the daemon's stop.
        m_operation.LimitCalls(PeerCallLimits().WithStopOf(host));
        // A user's detections go into the quarantine under his report's id.
        if (host && !(peerUid && *peerUid == 0))
            m_operation.BoundUserEntries(QuarantineOwners::Bound(host));
    }
    void ActOnlyOn(FileCheck check) override { m_operation.ActOnlyOn(std::move(check)); }
    Declined LastDeclined() const override
    {
        switch (m_operation.LastDeclined()) {
        case VELTRA::FileOperation::Declined::NotTheDetectedFile:
            return Declined::NotTheDetectedFile;
        case VELTRA::FileOperation::Declined::ProductFile:
            return Declined::ProductFile;
        case VELTRA::FileOperation::Declined::NoCureProfile:
            return Declined::NoCureProfile;
        case VELTRA::FileOperation::Declined::Interrupted:
            return Declined::Interrupted;
        case VELTRA::FileOperation::Declined::No:
            break;
        }
        return Declined::No;
    }
    bool execCureFile(const std::map<std::string, std::string>& options, std::string& path,
                      const std::string& virusName, const std::string& profileId) override
    {
        std::string virus = virusName;
        std::string profile = profileId;
        // path goes through by reference, since the caller compares it afterwards with the path it
        // passed in; virus and profile are local copies, so the caller's strings stay unchanged.
        return m_operation.execCureFile(options, path, virus, profile);
    }
    bool execDeleteFile(const std::string& path) override { return m_operation.execDeleteFile(path); }
    bool execMoveToQuarantine(std::string& path, const std::string& virusName, const std::string& profileId) override
    {
        return m_operation.execMoveToQuarantine(path, virusName, profileId);
    }

private:
    VELTRA::FileOperation m_operation;
};

} // namespace

ReportFileActionsFor DaemonReportFileActions(IHost* host)
{
    // The raw host pointer is captured, so the host must outlive the returned function.
    return [host](std::optional<uid_t> peerUid) { return std::make_shared<QuarantineFileActions>(peerUid, host); };
}
