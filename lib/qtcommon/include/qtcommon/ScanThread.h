#pragma once
// ScanThread: the GUI's own on-demand scan. Before the walk it checks that the scan server
// has a running engine, creates the scan server's profile "SOD" and writes the user's
// on-demand options into it; then it sends every file of the walk in a "scan" request of
// its own and reports detections, files that could not be scanned and the end of the job
// by signals (queued to the GUI thread).
//
// Job-done codes: "0" walk finished, "1" walk stopped, "2" the scan server's profile could
// not be prepared (no answer), "3" no running engine (or no scan server at all).
//
// The user's profile object belongs to the GUI thread (the message worker applies the
// daemon's answers there), so the thread takes a copy of it when a walk starts and reads
// only that copy in its own thread.
#include "qtcommon/FileWalkerThread.h"
#include "vlavclientintf/ScanProfileSetting.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/ObjectContainer.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <Poco/Timespan.h>

#include <memory>
#include <optional>
#include <string>

// What tests change in a ScanThread; the defaults are the product's.
struct ScanThreadOptions {
    std::string socketPath;                        // empty: the default scan-server socket
    Poco::Timespan connectFailurePause{1, 0};      // pause after a failed connection
    // Whether "/" lies on Btrfs (the snapshots folder is then left out); empty: ask the system.
    std::optional<bool> rootOnBtrfs;
};

class ScanThread : public FileWalkerThread {
    Q_OBJECT

public:
    enum class Result { Finished, Stopped, ProfileFailed, NoEngine };
    // The scan server's profile the GUI scans with.
    static const std::string ProfileName; // "SOD"

    explicit ScanThread(QObject* parent = nullptr);
    ScanThread(std::shared_ptr<VELTRA::ScanProfileSetting> profile, QObject* parent = nullptr,
               ScanThreadOptions options = ScanThreadOptions());
    ~ScanThread() override;

    // Writes the profile's options into the scan server's profile "SOD" (nine "set"
    // requests); all replies joined, empty when none came. Only while no walk runs.
    std::string SetScanOptions();
    // The options last written, by scan-server key.
    QMap<QString, QVariant> ScanOptions() const { return m_options; }

    // The job-done code of a result.
    static QString Code(Result result);
    // The exclusions a walk of `profile` leaves out, in the order the scan page and the
    // scan server get them: `builtIn`, then the profile's (sorted), with the Btrfs rule.
    static QStringList ProfileExclusions(const QStringList& builtIn, const VELTRA::ScanProfileSetting& profile,
                                         bool rootOnBtrfs);
    static bool RootOnBtrfs();

public slots:
    // Detections (CURED, INFECTED, SUSPICIOUS) go on as signal_receiveJobReport.
    void slot_parseResult(VELTRA::ObjectContainer::TPtr result);
    void slot_preScan(QString file);

signals:
    void signal_scanFileChanged(QString path);
    void signal_receiveJobReport(VELTRA::ObjectContainer::TPtr result);
    void signal_scanjobDone(QString code);
    void signal_preScan(QString file);
    // A file the scan server did not scan: no answer, or an error state (`reason` is the
    // result line, empty for no answer).
    void signal_scanError(QString path, QString reason);

protected:
    bool PreWalkCheck() override;
    void Visit(const std::string& path) override;
    void FinishWalk() override;
    void BeforeStart() override;

private:
    std::string writeOptions(const VELTRA::ScanProfileSetting& profile);
    bool rootOnBtrfs() const;

    VELTRA::AVClientSocket m_client;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_profile;
    // The copy of the profile the running walk uses.
    VELTRA::ScanProfileSetting m_walkProfile{"SOD"};
    bool m_systemArea = false;
    QMap<QString, QVariant> m_options;
    ScanThreadOptions m_settings;
};

Q_DECLARE_METATYPE(VELTRA::ObjectContainer::TPtr)
