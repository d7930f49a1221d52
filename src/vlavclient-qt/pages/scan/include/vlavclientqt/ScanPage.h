#pragma once
// ScanPage: the on-demand scan page. The user chooses the scope (the whole system, or files
// and folders picked, dragged or dropped into the chooser), may edit the on-demand options,
// starts the scan and follows it; the page pauses, resumes and aborts it and shows the
// result. The scan runs in two threads the page owns: a FileCounterThread for the total
// and a ScanThread that sends every file to the scan server.
//
// The page keeps the client daemon informed, so that the job lands in the report database:
// "JOBSTART" (job id "SOD-" + UUID, targets joined by "|"), one "REPORT" per detection and
// "JOBDONE" (flag, job id, scanned, infected and suspicious counts) at the end; an aborted
// job is announced twice, first with the flag "1" when the user confirms, then with "0" and
// the final counts. A daemon that is not there loses these messages; the scan goes on.
//
// A scan that could not run (no scan server, no engine, its profile not prepared) is shown
// as failed, in red with the reason, never as "No virus found."; files the scan server did
// not scan are counted and shown as such, and are not part of the scanned count the daemon
// is told. The bar ends full when the job ends.
#include "qtcommon/FileCounterThread.h"
#include "qtcommon/MessageWorker.h"
#include "qtcommon/ScanThread.h"
#include "qtcommon/TranslationWidget.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ScanProfileSetting.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class FileChooserTab;
class ScanOptionDisplayTab;
class ScanOptionTab;
struct ScanPageForm;

// What tests change in a ScanPage; the defaults are the product's.
struct ScanPageOptions {
    ScanThreadOptions scanThread;
    // The Full Disk Access check before a scan; empty: FullDiskAccessCheck::CheckStatus.
    std::function<bool()> fullDiskAccess;
    // The yes/no question before an abort or before leaving a result with findings;
    // empty: the product's modal message box.
    std::function<bool(const QString& title, const QString& text)> ask;
};

class ScanPage : public TranslationWidget {
    Q_OBJECT

public:
    ScanPage(std::shared_ptr<VELTRA::ConfigSetting> config, std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile,
             std::shared_ptr<MessageWorker> worker, QWidget* parent, ScanPageOptions options = ScanPageOptions());
    ~ScanPage() override;

    // True while the counter or the scan thread runs.
    bool IsScanning() const;
    // Starts a scan of the target text (or only shows the progress of the running one).
    void StartScan();
    // Asks whether to repeat the previous on-demand scan.
    void StartLastScan();

    // What the page shows and counts (tests and the main window read them).
    const QString& JobId() const { return m_jobId; }
    const QString& TargetText() const { return m_targetText; }
    QString StatusText() const;
    // Files the scan thread took up (the progress counts them), of which ErrorCount were
    // not scanned.
    std::uint64_t ScannedFiles() const { return m_scanned; }
    std::uint64_t TotalFiles() const { return m_total; }
    std::uint64_t VirusCount() const { return m_virusCount; }
    std::uint64_t SuspiciousCount() const { return m_suspiciousCount; }
    std::uint64_t ErrorCount() const { return m_errorCount; }
    FileChooserTab* Chooser() const { return m_chooser; }
    ScanOptionTab* OptionTab() const { return m_optionTab; }
    ScanOptionDisplayTab* OptionDisplayTab() const { return m_displayTab; }

public slots:
    void slot_start_lastscan_now();
    void slot_cancel_lastscan_now();
    void slot_lock_changed_received();
    void slot_sod_config_received(MessageWorker::SettingChangedType changedType);

signals:
    void signal_scanButton_clicked(bool running);
    void signal_scanpage_to_lastpage();
    void signal_scanDone_to_historyPage(QString jobId);

protected:
    void retranslateUi() override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void slot_scopepushButton_toggled(bool open);
    void slot_optionspushButton_toggled(bool open);
    void slot_selectfileButton_clicked();
    void slot_clearfileButton_clicked();
    void slot_scanButton_clicked();
    void slot_abortButton_clicked();
    void slot_pauseButton_clicked();
    void slot_customscanradioButton_toggled(bool checked);
    void slot_setFileName(QString filename);
    void slot_scanjobdone_received(QString input);
    void slot_stackedWidget_Changed(int index);
    void slot_generate_report(VELTRA::ObjectContainer::TPtr scanresult);
    void slot_scan_error(QString path, QString reason);
    void slot_sod_profile_changed();
    void UpdateFileCount(qulonglong fileCount);

private:
    void ConnectSignalSlot();
    void setResultText();
    void setStatus(const QString& picture, const QString& text);
    bool ask(const QString& title, const QString& text);
    void SendStartTime();
    void SendEndTime(bool aborted);
    void showProgress();

    std::unique_ptr<ScanPageForm> m_ui;
    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    std::shared_ptr<VELTRA::ScanProfileSetting> m_profile;
    std::shared_ptr<MessageWorker> m_worker;
    ScanPageOptions m_options;
    QString m_currentFile;
    QString m_targetText;
    QString m_lastJobDoneCode;
    QString m_resultPrefix;
    QString m_jobId;
    bool m_paused = false;
    // The job has ended (its bar is full) and no new one has started.
    bool m_ended = false;
    std::uint64_t m_total = 0;
    std::uint64_t m_scanned = 0;
    std::uint64_t m_virusCount = 0;
    std::uint64_t m_suspiciousCount = 0;
    std::uint64_t m_errorCount = 0;
    ScanThread* m_scanThread = nullptr;
    FileCounterThread* m_counterThread = nullptr;
    FileChooserTab* m_chooser = nullptr;
    ScanOptionTab* m_optionTab = nullptr;
    ScanOptionDisplayTab* m_displayTab = nullptr;
};
