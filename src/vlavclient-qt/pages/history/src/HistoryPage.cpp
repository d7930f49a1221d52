/*
 * Drives the two views of the history page and turns the user's choices into requests for the two
 * worker threads. Rows come in through the functions in m_sources; the report list keeps them in
 * m_reportMap, keyed by file name, and slot_time_to_display rebuilds the table from that map. The
 * clicked overview row sets m_currentProfileID, and opening the list copies it to m_listProfileID,
 * which reactions and single-file deletions carry from then on. The text of BackpushButton doubles
 * as the record of which view is open, so view changes and language changes must keep it in step.
 * m_actionsChanged guards page turns against losing reactions that were picked but not applied.
 */
#include "vlavclientqt/HistoryPage.h"

#include "HistoryPageForm.h"

#include "qtcommon/ReportDataBase.h"
#include "vlavclientdb/SqliteReportIndexReader.h"
#include "vlavclientdb/SqliteReportReader.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientqt/FileActionJobs.h"
#include "vlavclientqt/StateBox.h"
#include "vlavclientqt/TableColumns.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QMessageBox>
#include <QSet>

#include <algorithm>
#include <set>

using VELTRA::SqliteReport::ScanReport;
using VELTRA::SqliteReportIndex::ScanReportIndex;

namespace {

// Used in two ways: the click slot takes it as a prefix, so "SOA-7" counts as on-access, while the
// overview compares the whole id and replaces the counts only of the row named exactly "SOA".
const QString OnAccess = QStringLiteral("SOA");
// The status and reaction columns hold combo boxes set as cell widgets, the virus and file columns
// hold items. Code that reads the table must therefore use cellWidget() for the first pair and
// item() for the second.
enum Column { StatusColumn = 0, VirusColumn = 1, FileColumn = 2, ReactionColumn = 3 };
enum OverviewColumn { IdColumn = 0, InfectedColumn = 1 };
// Serves both as a report state and as an index into the status box, because the page reads the
// box's current index as the state.
constexpr int ReportStateError = 32;

// Fills each function on its own, so a caller may replace one source and keep the defaults for the
// others. socketPath passes through unchanged, empty or not.
HistoryPageSources WithDefaults(HistoryPageSources sources)
{
    if (!sources.jobs)
        sources.jobs = [] {
            VELTRA::SqliteReportIndexReader* reader = VELTRA::SqliteReportIndexReader::instance();
            // The daemon may have made the database only after the GUI started.
            reader->InitTableCheck();
            return reader->ReportIndex("");
        };
    if (!sources.reportCount)
        sources.reportCount = [](const std::string& id) {
            auto& reader = VELTRA::SqliteReportReader::instance();
            reader.InitTableCheck();
            // A negative count becomes 0 here, so the page arithmetic in slot_refresh_select_db
            // works with a count of at least 0.
            return std::max(0, static_cast<int>(reader.ReportCount(id)));
        };
    if (!sources.reports)
        sources.reports = [](const std::string& id, int offset, int limit) {
            auto& reader = VELTRA::SqliteReportReader::instance();
            reader.InitTableCheck();
            return reader.Report(id, offset, limit);
        };
    return sources;
}

QStandardItem* ReadOnlyItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// A job's time as the user reads it: the daemon stores it as ISO 8601 text (in UTC); it is
// shown in the user's language and time zone, in the locale's short form, so that the job's
// id keeps its room beside the two times. A text that is no time is shown as it stands.
QString ShownTime(const std::string& stored)
{
    const QString text = QString::fromStdString(stored);
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat) : text;
}

// Only the editable flag is taken away. The cell must stay selectable, since reactions and
// deletions both work from the table's selection.
QTableWidgetItem* ReadOnlyCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// m_sources is declared before m_sender and m_remover in the class, so it is already filled when
// their initializers read socketPath from it. Moving those members would break this.
HistoryPage::HistoryPage(std::shared_ptr<VELTRA::ConfigSetting> config,
                         std::shared_ptr<VELTRA::ScanProfileSetting> soaProfile,
                         std::shared_ptr<VELTRA::ScanProfileSetting> sodProfile, QWidget* parent,
                         HistoryPageSources sources)
    : TranslationWidget(parent)
    , m_ui(std::make_unique<Ui::HistoryPageClass>())
    , m_sources(WithDefaults(std::move(sources)))
    , m_config(std::move(config))
    , m_soaProfile(std::move(soaProfile))
    , m_sender(std::move(sodProfile), this, m_sources.socketPath)
    , m_remover(this, m_sources.socketPath)
    , m_model(0, 5)
{
    setObjectName(QStringLiteral("HistoryPage"));
    m_ui->setupUi(this);
    loadTranslation();

    m_ui->paginationBackpushButton->hide();
    m_ui->paginationNextpushButton->hide();
    m_overviewHeader = QStringList{tr("ID", "Scan info"), tr("Infected", "Scan info"), tr("Scanned", "Scan info"),
                                   tr("Start time", "Scan info"), tr("End time", "Scan info")};
    m_listHeader = QStringList{tr("Status", "Scan info"), tr("Virus", "Scan info"), tr("File", "Scan info"),
                               tr("Reaction", "Scan info")};
    // The button names the view it leads to, not the one on screen.
    // slot_refreshlistpushButton_clicked compares this text to decide which way to switch.
    m_ui->BackpushButton->setText(overviewText());

    m_selectAll = new QAction(this);
    m_selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    addAction(m_selectAll);

    showOverview(true);
    m_ui->ReportIndextableView->setModel(&m_model);

    connect(m_ui->deletelogfilepushButton, &QPushButton::clicked, this, &HistoryPage::slot_deletelogfilepushButton_clicked);
    connect(m_ui->actionsapplypushButton, &QPushButton::clicked, this, &HistoryPage::slot_actionsapplypushButton_clicked);
    connect(m_ui->paginationBackpushButton, &QPushButton::clicked, this,
            &HistoryPage::slot_paginationBackpushButton_clicked);
    connect(m_ui->paginationNextpushButton, &QPushButton::clicked, this,
            &HistoryPage::slot_paginationNextpushButton_clicked);
    connect(m_ui->refreshPushButton, &QPushButton::clicked, this, &HistoryPage::slot_refreshpushButton_clicked);
    connect(m_ui->BackpushButton, &QPushButton::clicked, this, &HistoryPage::slot_refreshlistpushButton_clicked);
    connect(m_ui->ReportIndextableView, &QTableView::clicked, this, &HistoryPage::slot_ReportIndextableViewitem_clicked);
    connect(m_ui->ReportIndextableView, &QTableView::doubleClicked, this,
            &HistoryPage::slot_ReportIndextableViewitem_doubleClicked);
    connect(m_ui->VirustableWidget, &QTableWidget::cellClicked, this, &HistoryPage::slot_VirustableWidget_clicked);
    // The thread objects live in the GUI thread, but started, finished and whatever run() emits
    // come from the worker thread. The automatic connections queue them, so these slots run in the
    // GUI thread and may touch widgets.
    connect(&m_sender, &QThread::started, this, &HistoryPage::slot_msg_shooter_started);
    connect(&m_sender, &QThread::finished, this, &HistoryPage::slot_msg_shooter_finished);
    connect(&m_remover, &QThread::started, this, &HistoryPage::slot_log_remover_started);
    connect(&m_remover, &QThread::finished, this, &HistoryPage::slot_log_remover_finished);
    connect(m_selectAll, &QAction::triggered, this, &HistoryPage::slot_actionCtrlAPressed);
    connect(&m_sender, &HistoryPageMessageSender::signal_message_send_error, this,
            &HistoryPage::slot_message_send_error);
    // Nothing was sent: the user hears so, and the list takes reactions again.
    connect(&m_sender, &HistoryPageMessageSender::signal_actions_refused, this, [this](int files, int room) {
        // clickedFileList has disabled the reaction boxes by now. Rebuilding the table from
        // m_reportMap makes new ones, which start at NoAction, so the user picks the reactions
        // again.
        FileActionJobs::TellRefused(this, files, room);
        slot_time_to_display();
    });
}

// Destroying a QThread that still runs ends the program, so both are waited for before the members
// go. wait() has no time limit here: the GUI thread blocks until each run() returns.
HistoryPage::~HistoryPage()
{
    m_sender.wait();
    m_remover.wait();
}

QString HistoryPage::overviewText() const { return tr("Display reports", "Button text"); }
QString HistoryPage::listText() const { return tr("Job overview", "Button text"); }

QStringList HistoryPage::reactionTexts() const
{
    return QStringList{tr("No action", "Scan action"), tr("Disinfect", "Scan action"),
                       tr("Move to Quarantine", "Scan action"), tr("Remove", "Scan action")};
}

// For example, 4, 9 and 32 allow a reaction, while 5, 8 and 10 do not. The same test decides
// whether a new box is enabled and whether a choice made for several rows reaches a row.
bool HistoryPage::ReactionAllowed(int state) { return state < 5 || state == 9 || state == ReportStateError; }

// Showing the list leaves the paging buttons alone, because slot_refresh_select_db sets them from
// the report count. The overview has no pages and hides both.
void HistoryPage::showOverview(bool overview)
{
    m_ui->ReportIndextableView->setVisible(overview);
    m_ui->VirustableWidget->setVisible(!overview);
    m_ui->JobNamelabel->setVisible(!overview);
    m_ui->CurrentPagelabel->setVisible(!overview);
    m_ui->Separatelabel->setVisible(!overview);
    m_ui->TotalPagelabel->setVisible(!overview);
    if (overview) {
        m_ui->paginationBackpushButton->hide();
        m_ui->paginationNextpushButton->hide();
    }
}

// Rebuilds the overview from the index. The chosen job is forgotten with the old rows, so opening
// or deleting a job needs a new click first.
void HistoryPage::slot_refreshlist_select_db()
{
    m_model.removeRows(0, m_model.rowCount());
    m_currentProfileID.clear();
    for (const ScanReportIndex& row : m_sources.jobs()) {
        QString infected = QString::number(row.VirusCount);
        QString scanned = QString::number(row.FileCount);
        // The on-access summary counts every on-access report.
        if (row.ProfileID == OnAccess.toStdString())
            infected = scanned = QString::number(m_sources.reportCount(row.ProfileID));
        m_model.appendRow({ReadOnlyItem(QString::fromStdString(row.ProfileID)), ReadOnlyItem(infected),
                           ReadOnlyItem(scanned), ReadOnlyItem(ShownTime(row.StartDate)),
                           ReadOnlyItem(ShownTime(row.EndDate))});
    }
    m_model.setHorizontalHeaderLabels(m_overviewHeader);
    m_ui->ReportIndextableView->setModel(&m_model);
    // Counts and times whole; the ids give way where the page is narrow.
    TableColumns::Fit(m_ui->ReportIndextableView, {IdColumn});
}

// The id is cleared first, so an index outside the model leaves no job chosen. On-access ids
// shrink to the common prefix and can be opened whatever their count; another job only if its
// infected cell holds a number above 0, so "3" enables the button and "0" disables it.
void HistoryPage::slot_ReportIndextableViewitem_clicked(QModelIndex index)
{
    m_currentProfileID.clear();
    if (index.row() < 0 || index.row() >= m_model.rowCount())
        return;
    m_currentProfileID = m_model.item(index.row(), IdColumn)->text();
    if (m_currentProfileID.startsWith(OnAccess)) {
        m_currentProfileID = OnAccess;
        m_ui->BackpushButton->setEnabled(true);
        return;
    }
    bool number = false;
    const qlonglong infected = m_model.item(index.row(), InfectedColumn)->text().toLongLong(&number);
    m_ui->BackpushButton->setEnabled(number && infected > 0);
}

void HistoryPage::slot_ReportIndextableViewitem_doubleClicked(QModelIndex index)
{
    slot_ReportIndextableViewitem_clicked(index);
    if (m_ui->BackpushButton->isEnabled())
        slot_refreshlistpushButton_clicked();
}

// Toggles the view. If the button text matches neither name, or no job is chosen in the overview,
// nothing happens. On the way into the list the offset and map are reset before the read, so that
// neither the page position nor the rows of the job shown before carry over.
void HistoryPage::slot_refreshlistpushButton_clicked()
{
    const QString text = m_ui->BackpushButton->text();
    if (text == listText()) {
        slot_refreshlist_select_db();
        m_ui->BackpushButton->setText(overviewText());
        showOverview(true);
    } else if (text == overviewText() && !m_currentProfileID.isEmpty()) {
        m_ui->BackpushButton->setText(listText());
        m_listProfileID = m_currentProfileID;
        m_pageOffset = 0;
        m_reportMap.clear();
        slot_refresh_select_db();
        showOverview(false);
        m_ui->JobNamelabel->setText(m_currentProfileID);
    }
}

// Opens the list without a clicked row, so it sets by hand what the click and the button would
// have set: button text, enabled state and both ids. The id is used as given, without being
// shortened for on-access jobs.
void HistoryPage::slot_displayReport(QString profileID)
{
    m_ui->BackpushButton->setText(listText());
    m_ui->BackpushButton->setEnabled(true);
    m_currentProfileID = profileID;
    m_listProfileID = profileID;
    m_pageOffset = 0;
    m_reportMap.clear();
    slot_refresh_select_db();
    showOverview(false);
    // The label names the job shown, whichever way it was opened.
    m_ui->JobNamelabel->setText(profileID);
}

void HistoryPage::slot_refreshpushButton_clicked()
{
    // isHidden() tells which view was hidden explicitly. isVisible() would also be false for the
    // list whenever the page itself is not on screen.
    if (!m_ui->VirustableWidget->isHidden())
        slot_refresh_select_db();
    else
        slot_refreshlist_select_db();
}

// Reads one page and merges it into m_reportMap. The table is rebuilt only when something changed;
// if the sizes agree, the files are known and no state moved, it stays as it is with the reactions
// picked in it. Callers that switch job or page clear the map first, which forces a rebuild even
// for an empty result.
void HistoryPage::slot_refresh_select_db()
{
    m_actionsChanged = false;
    const std::string id = m_listProfileID.toStdString();
    const int count = m_sources.reportCount(id);
    // With 120 reports and a page size of 50, offset 0 shows Next (50 < 120), hides Back and reads
    // page 1 of 3: 120 / 50 is 2, plus 1 for the remaining 20. At offset 100, Next is hidden (150
    // < 120 fails) and the page is 3. With no reports the total is 0.
    m_ui->paginationNextpushButton->setVisible(m_pageOffset + m_pageSize < count);
    m_ui->paginationBackpushButton->setVisible(m_pageOffset >= m_pageSize);
    m_ui->CurrentPagelabel->setText(QString::number(m_pageOffset / m_pageSize + 1));
    m_ui->TotalPagelabel->setText(QString::number(count / m_pageSize + (count % m_pageSize ? 1 : 0)));

    const std::vector<ScanReport> rows = m_sources.reports(id, m_pageOffset, m_pageSize);
    bool changed = false;
    // The map holds one entry per file, the rows one per report. A page with several reports of
    // one file therefore differs in size from the map and is rebuilt on each refresh.
    if (rows.empty() || rows.size() != m_reportMap.size()) {
        m_reportMap.clear();
        changed = true;
    }
    // Newest first: the first row of each file is the one kept.
    std::set<std::string> seen;
    for (const ScanReport& row : rows) {
        // Duplicates are folded only within this page. A page can thus show fewer rows than its
        // size, and a file may turn up again on a later page.
        if (!seen.insert(row.FileName).second)
            continue;
        auto it = m_reportMap.find(row.FileName);
        if (it != m_reportMap.end()) {
            if (it->second.State != row.State) {
                it->second = row;
                changed = true;
            }
        } else if (static_cast<int>(m_reportMap.size()) < m_pageSize) {
            m_reportMap.emplace(row.FileName, row);
            changed = true;
        }
    }
    if (changed)
        slot_time_to_display();
}

// Builds the table anew from m_reportMap, in the order of the file names rather than of time.
// clear() also drops the headers, so they are set again.
void HistoryPage::slot_time_to_display()
{
    const QStringList reactions = reactionTexts();
    QTableWidget* table = m_ui->VirustableWidget;
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels(m_listHeader);
    for (const auto& [file, report] : m_reportMap) {
        // Reports without a file name stay in the map, where they count for the size comparison,
        // but get no row.
        if (file.empty())
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, FileColumn, ReadOnlyCell(QString::fromStdString(file)));
        table->setCellWidget(row, StatusColumn, StateBox::Make(report.State));
        if (!report.VirusName.empty())
            table->setItem(row, VirusColumn, ReadOnlyCell(QString::fromStdString(report.VirusName)));
        auto* box = new QComboBox();
        box->setMaximumHeight(StateBox::MaxHeight);
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        box->setProperty("row", row);
        box->addItems(reactions);
        box->setCurrentIndex(NoAction);
        box->setEnabled(ReactionAllowed(report.State));
        // activated fires only on a choice by the user. Index changes made in code, such as those
        // in slot_actioncomboBox_activated, do not come back here.
        connect(box, qOverload<int>(&QComboBox::activated), this, &HistoryPage::slot_tabcombobox_activated);
        table->setCellWidget(row, ReactionColumn, box);
    }
    TableColumns::Fit(table, {FileColumn});
    // The list was collected from a selection that went with the old rows, so a deletion needs a
    // new one.
    m_deleteList.clear();
}

// The box just used already shows its entry; this passes the same entry on to the selected rows.
// The row property serves the log line alone.
void HistoryPage::slot_tabcombobox_activated(int entry)
{
    const QVariant row = sender() ? sender()->property("row") : QVariant();
    qWarning().noquote() << "HistoryPage::slot_tabcombobox_activated row" << row.toInt() << "entry" << entry;
    slot_actioncomboBox_activated(static_cast<uint32_t>(entry));
    m_actionsChanged = true;
}

// Gives the entry to the rows with a selected cell whose state allows a reaction. The set reduces
// several selected cells of a row to one visit.
void HistoryPage::slot_actioncomboBox_activated(uint32_t entry)
{
    QTableWidget* table = m_ui->VirustableWidget;
    QSet<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    for (int row : rows) {
        auto* reaction = qobject_cast<QComboBox*>(table->cellWidget(row, ReactionColumn));
        auto* state = qobject_cast<QComboBox*>(table->cellWidget(row, StatusColumn));
        if (reaction && state && ReactionAllowed(state->currentIndex()))
            reaction->setCurrentIndex(static_cast<int>(entry));
    }
    m_actionsChanged = true;
}

// Collects the reactions to send and locks the boxes, including those left at NoAction, so the
// choices can't change after they were read. The entry indexes JobTypes: MoveToQuarantine (2)
// gives QuarantineJob (5). A row without a virus cell sends an empty virus name.
QList<HistoryFileJobStruct> HistoryPage::clickedFileList()
{
    static constexpr int JobTypes[] = {0, DisinfectJob, QuarantineJob, RemoveJob};
    QList<HistoryFileJobStruct> files;
    QTableWidget* table = m_ui->VirustableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* file = table->item(row, FileColumn);
        auto* reaction = qobject_cast<QComboBox*>(table->cellWidget(row, ReactionColumn));
        if (!file || !reaction)
            continue;
        reaction->setEnabled(false);
        const int entry = reaction->currentIndex();
        if (entry <= NoAction || entry > Remove)
            continue;
        QTableWidgetItem* virus = table->item(row, VirusColumn);
        files.append({m_listProfileID, file->text(), virus ? virus->text() : QString(), JobTypes[entry]});
        qWarning().noquote() << "HistoryPage::clickedFileList row" << row << "job type" << JobTypes[entry];
    }
    return files;
}

void HistoryPage::slot_actionsapplypushButton_clicked()
{
    // This test must come before clickedFileList, which disables the boxes as it reads them.
    // Otherwise a refused request would leave the table locked with nothing sent.
    if (m_sender.isRunning()) {
        qWarning() << "HistoryPage::slot_actionsapplypushButton_clicked refused: the last request is still being sent";
        return;
    }
    m_sender.fire(clickedFileList());
    m_actionsChanged = false;
}

// Collects the list again on each cell click instead of adding to it. selectedRows() returns only
// rows selected across all columns, so a single selected cell marks nothing for deletion.
void HistoryPage::slot_VirustableWidget_clicked()
{
    m_deleteList.clear();
    QTableWidget* table = m_ui->VirustableWidget;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        QTableWidgetItem* file = table->item(index.row(), FileColumn);
        if (file && !file->text().isEmpty())
            m_deleteList.append({m_listProfileID, file->text(), QString(), 0});
    }
}

void HistoryPage::slot_deletelogfilepushButton_clicked()
{
    if (m_remover.isRunning())
        return;
    if (!m_ui->VirustableWidget->isHidden()) {
        m_actionsChanged = false;
        m_remover.fire(m_deleteList);
    } else if (!m_currentProfileID.isEmpty()) {
        // A whole job: its reports and its row of the overview.
        m_remover.fire({{m_currentProfileID, QString(), QString(), 0}});
    }
}

// With unapplied reactions the page does not turn, whatever the answer. Yes sends them and clears
// the mark, so the next press turns the page; No keeps the mark and the question returns. Going
// back from offset 0 stays at 0, and the upper end is kept by hiding Next on the last page.
void HistoryPage::page(int step)
{
    if (!m_actionsChanged) {
        m_pageOffset = std::max(0, m_pageOffset + step);
        m_reportMap.clear();
        slot_refresh_select_db();
        return;
    }
    QMessageBox question(QMessageBox::Information, tr("Warning", "Message box title"),
                         tr("Apply changes for all modified files.", "Message box text"),
                         QMessageBox::Yes | QMessageBox::No);
    question.setObjectName(QStringLiteral("HistoryPageApplyQuestion"));
    if (question.exec() == QMessageBox::Yes)
        slot_actionsapplypushButton_clicked();
}

void HistoryPage::slot_paginationNextpushButton_clicked() { page(m_pageSize); }
void HistoryPage::slot_paginationBackpushButton_clicked() { page(-m_pageSize); }

// The started signal arrives queued, a little after fire(). The apply and delete slots therefore
// test isRunning() themselves and do not rely on disabled buttons; the apply button is not
// disabled here at all.
void HistoryPage::slot_msg_shooter_started()
{
    for (QPushButton* b : {m_ui->deletelogfilepushButton, m_ui->paginationNextpushButton,
                           m_ui->paginationBackpushButton})
        b->setEnabled(false);
}

void HistoryPage::slot_msg_shooter_finished()
{
    for (QPushButton* b : {m_ui->deletelogfilepushButton, m_ui->paginationNextpushButton,
                           m_ui->paginationBackpushButton})
        b->setEnabled(true);
}

void HistoryPage::slot_log_remover_started() { slot_msg_shooter_started(); }
void HistoryPage::slot_log_remover_finished() { slot_msg_shooter_finished(); }

// With the whole table selected, one pick in a reaction box reaches each row whose state allows
// it.
void HistoryPage::slot_actionCtrlAPressed() { m_ui->VirustableWidget->selectAll(); }

// Opens the job named in a report's text and selects its file. Text that can't be parsed changes
// nothing. The list opens at its first page, so a file that is not among those rows leaves the
// list open with no row selected.
void HistoryPage::slot_history_show_notify(QString report)
{
    VELTRA::MapSetting setting(VELTRA::ReportKeys);
    if (!setting.fromString(report.toStdString()))
        return;
    const QString file = QString::fromStdString(setting.getString(VELTRA::ReportKeys.at(VELTRA::ReportKeyFileName), ""));
    const QString profile =
        QString::fromStdString(setting.getString(VELTRA::ReportKeys.at(VELTRA::ReportKeyProfileID), ""));
    m_ui->BackpushButton->setEnabled(true);
    slot_displayReport(profile);
    if (file.isEmpty())
        return;
    QTableWidget* table = m_ui->VirustableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* item = table->item(row, FileColumn);
        if (item && item->text() == file) {
            table->selectRow(row);
            break;
        }
    }
}

// Changes only the status box on screen. m_reportMap keeps the state read from the database, and
// the next rebuild of the table shows that one again.
void HistoryPage::slot_message_send_error(QString fileName)
{
    if (QComboBox* box = StateBox::OfFile(m_ui->VirustableWidget, FileColumn, StatusColumn, fileName)) {
        box->setEnabled(false);
        box->setCurrentIndex(ReportStateError);
        TableColumns::Fit(m_ui->VirustableWidget, {FileColumn});
    }
}

// Texts set from code are renewed after the form's own. The button text matters most: if it stayed
// in the old language, it would match neither view name and the button would stop switching.
void HistoryPage::retranslateUi()
{
    m_ui->retranslateUi(this);
    if (!m_listProfileID.isEmpty())
        m_ui->JobNamelabel->setText(m_listProfileID);
    // The view button keeps naming the other view, in the new language.
    m_ui->BackpushButton->setText(m_ui->VirustableWidget->isHidden() ? overviewText() : listText());
    m_overviewHeader = QStringList{tr("ID", "Scan info"), tr("Infected", "Scan info"), tr("Scanned", "Scan info"),
                                   tr("Start time", "Scan info"), tr("End time", "Scan info")};
    m_listHeader = QStringList{tr("Status", "Scan info"), tr("Virus", "Scan info"), tr("File", "Scan info"),
                               tr("Reaction", "Scan info")};
    m_model.setHorizontalHeaderLabels(m_overviewHeader);
    TableColumns::Fit(m_ui->ReportIndextableView, {IdColumn});
    if (m_ui->VirustableWidget->rowCount() > 0) {
        m_ui->VirustableWidget->setHorizontalHeaderLabels(m_listHeader);
        TableColumns::Fit(m_ui->VirustableWidget, {FileColumn});
    }
}
