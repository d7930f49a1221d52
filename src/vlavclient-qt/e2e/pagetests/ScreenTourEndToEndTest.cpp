// Every page of the main window and the dialogs it opens, at the size the program gives
// the window on the test's screen (710 x 850 where it fits), in English and in German,
// with the daemon holding a finished job with findings, two files in the quarantine and a
// task of this machine. A picture of each is saved. At that size nothing a user needs is
// cut off: the task's full id, every table heading (a table wider than its page scrolls
// with its scroll bar in sight), the quarantine's former paths (the content's paths give
// way first, then former path and state share what is left, each whole as its tip), and
// the history's columns side by side without scrolling; a page scrolls only where its content needs more height than the
// window gives it; and after the change to German no text is left in English.
#include "PagesFixture.h"

#include "qtcommon/FileChooserDialog.h"
#include "qtcommon/JobSettingParser.h"
#include "qtcommon/VELTRAMessageBox.h"
#include "testing/gui/ScreenChecks.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavclientqt/ScanPage.h"
#include "vlavclientqt/TaskPage.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

using namespace PagesTest;

class ScreenTour : public PagesEndToEnd {
protected:
    // Saves the window as "<language>-<name>" once the layouts have settled; no button,
    // check box or radio button shown is narrower than its label needs, no table heading
    // is cut, nothing is left in English after the change to German, and the page shown
    // scrolls only where its own content needs more height than the window gives it.
    void Picture(const QString& language, const char* name)
    {
        QApplication::processEvents();
        QTest::qWait(50); // the last layout pass reaches the screen
        const QString where = language + "-" + name;
        NothingCut(window.get(), where);
        Readable(window.get(), language, where);
        ScrollsOnlyWhereNeeded(where);
        VeltraQtTesting::SaveScreenshot(window.get(), where);
    }
    // No table heading in `top` cut, no text wrapped where its row has room for one line,
    // and in German no text left in English.
    void Readable(QWidget* top, const QString& language, const QString& where)
    {
        const QStringList cut = VeltraQtTesting::CutHeadings(top) + VeltraQtTesting::NeedlesslyWrapped(top);
        EXPECT_TRUE(cut.isEmpty()) << where.toStdString() << ":\n" << cut.join('\n').toStdString();
        if (language == "de") {
            const QStringList english = VeltraQtTesting::Untranslated(top, recorder.seen, {&germanProgram, &germanLibrary});
            EXPECT_TRUE(english.isEmpty()) << where.toStdString() << ": left in English: \""
                                           << english.join("\", \"").toStdString() << '"';
        }
    }
    static void NothingCut(QWidget* top, const QString& where)
    {
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->text().isEmpty() || qobject_cast<QToolButton*>(button))
                continue;
            EXPECT_GE(button->width(), button->sizeHint().width())
                << where.toStdString() << ": " << button->objectName().toStdString() << " \""
                << button->text().toStdString() << "\" is cut";
        }
    }
    void PictureOf(QWidget* dialog, const QString& language, const char* name)
    {
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog, WaitMs));
        QTest::qWait(50);
        NothingCut(dialog, language + "-" + name);
        Readable(dialog, language, language + "-" + name);
        VeltraQtTesting::SaveScreenshot(dialog, language + "-" + name);
    }
    // The width a column needs for the widest text its boxes show.
    static int WidgetWidth(QTableWidget* table, int column)
    {
        int widest = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, column)))
                widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->currentText()));
        return widest;
    }
    void ChooseLanguage(const QString& name)
    {
        open("actionSetting");
        auto* language = child<QComboBox>("languageCombo");
        language->setCurrentIndex(language->findText(name));
        emit language->activated(language->currentIndex());
        QApplication::processEvents();
        // The language's catalogues are now asked first: the recorder goes before them
        // again (which makes every window apply its texts anew).
        QCoreApplication::removeTranslator(&recorder);
        QCoreApplication::installTranslator(&recorder);
        QApplication::processEvents();
    }
    // Asked first for every text, so that it learns each text the program shows.
    void RecordTexts()
    {
        ASSERT_TRUE(germanProgram.load(":/translations/de.qm"));
        ASSERT_TRUE(germanLibrary.load(":/translations/VlQtCommon-de.qm"));
        QCoreApplication::installTranslator(&recorder);
        QApplication::processEvents();
    }
    // The checks and pictures of one language.
    void Tour(const QString& language, const QString& id, const std::vector<std::string>& quarantined);

    std::string taskId;
    QLocale english; // the default locale as the program starts in English
    VeltraQtTesting::RecordingTranslator recorder;
    QTranslator germanProgram, germanLibrary;
};

void ScreenTour::Tour(const QString& language, const QString& id, const std::vector<std::string>& quarantined)
{
    // The language's locale is the default (for dates and numbers), from the change of
    // language on, whatever was built or re-translated since.
    const QLocale chosen = language == "de" ? QLocale(QLocale::German, QLocale::Germany) : english;
    EXPECT_EQ(QLocale().name().toStdString(), chosen.name().toStdString()) << language.toStdString();
    open("actionStatus");
    Picture(language, "status");
    open("actionMonitor");
    Picture(language, "monitor");
    // The on-access exceptions open: the page scrolls to their end.
    auto* exceptions = child<QWidget>("MonitorPageClass")->findChild<QPushButton*>("excludepathpushButton");
    ASSERT_NE(exceptions, nullptr);
    exceptions->setChecked(true);
    Picture(language, "monitor-exceptions");
    exceptions->setChecked(false);

    open("actionScan");
    Picture(language, "scan");
    child<QPushButton>("page_optionspushButton")->setChecked(true);
    Picture(language, "scan-options");
    child<QPushButton>("page_optionspushButton")->setChecked(false);
    child<QAbstractButton>("customscanradioButton")->click();
    child<QPushButton>("page_scopepushButton")->setChecked(true);
    Picture(language, "scan-scope");
    child<QPushButton>("page_optionspushButton")->setChecked(true);
    Picture(language, "scan-scope-options");
    child<QPushButton>("page_optionspushButton")->setChecked(false);
    child<QPushButton>("page_scopepushButton")->setChecked(false);
    // The question to repeat the last scan, and that scan's end (no scan server runs here).
    emit child<QAction>("actionRepeatScan")->triggered(true); // as the status page asks for it
    Picture(language, "scan-repeat");
    child<QPushButton>("cdstartpushButton")->click();
    auto* scan = window->findChild<ScanPage*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scan->IsScanning() && !scan->StatusText().isEmpty(); }, WaitMs));
    Picture(language, "scan-result");
    child<QPushButton>("abortButton")->click();

    open("actionUpdate");
    Picture(language, "update");
    // The scan options have an "optionspushButton" of their own: the update page's.
    auto* updateOptions = child<QWidget>("UpdatePage")->findChild<QPushButton*>("optionspushButton");
    updateOptions->setChecked(true);
    for (const char* section : {"updateschedulepushButton", "proxypushButton"})
        child<QPushButton>(section)->setChecked(true);
    Picture(language, "update-settings");
    updateOptions->setChecked(false);

    open("actionHistory");
    auto* overview = child<QTableView>("ReportIndextableView");
    // The job overview, whichever view the page was left in.
    if (!overview->isVisible())
        child<QPushButton>("BackpushButton")->click();
    ASSERT_TRUE(overview->isVisible());
    ASSERT_TRUE(RefreshedUntil("refreshPushButton", [&] { return overview->model()->rowCount() > 0; }));
    Picture(language, "history");
    QTest::mouseClick(overview->viewport(), Qt::LeftButton, {},
                      overview->visualRect(overview->model()->index(0, 0)).center());
    child<QPushButton>("BackpushButton")->click();
    ASSERT_GT(list()->rowCount(), 0);
    QApplication::processEvents();
    // The four columns stand side by side: no scrolling to reach "Reaction", each state
    // and reaction box whole, and the state column no wider than its boxes need.
    EXPECT_FALSE(list()->horizontalScrollBar()->isVisible()) << language.toStdString();
    EXPECT_GE(list()->columnWidth(0), WidgetWidth(list(), 0)) << language.toStdString();
    EXPECT_GE(list()->columnWidth(3), WidgetWidth(list(), 3)) << language.toStdString();
    EXPECT_LE(list()->columnWidth(0),
              std::max(WidgetWidth(list(), 0), list()->horizontalHeader()->sectionSizeHint(0)) + 40)
        << language.toStdString();
    Picture(language, "history-list");

    open("actionQuarantine");
    auto* table = child<QTableWidget>("quarantineTableWidget");
    ASSERT_TRUE(RefreshedUntil("refreshpushButton", [&] { return table->rowCount() > 0; }));
    QApplication::processEvents();
    const int state = table->columnCount() - 1;
    ASSERT_NE(table->cellWidget(0, state), nullptr);
    // The state whole, or, only where the content's path is at its heading's width and the
    // former path no wider than the state (the two share what is left), shortened with its
    // whole text as the box's tip.
    if (table->columnWidth(state) < WidgetWidth(table, state)) {
        auto* box = qobject_cast<QComboBox*>(table->cellWidget(0, state));
        EXPECT_EQ(box->toolTip().toStdString(), box->currentText().toStdString()) << language.toStdString();
        EXPECT_EQ(table->columnWidth(3), table->horizontalHeader()->sectionSizeHint(3))
            << language.toStdString() << " state shortened while the content's path has room to spare";
        EXPECT_LE(table->columnWidth(0), table->columnWidth(state) + 1)
            << language.toStdString() << " state shortened beside a wider former path";
    }
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << language.toStdString() << " state out of sight";
    ASSERT_EQ(table->rowCount(), static_cast<int>(quarantined.size()));
    for (const std::string& file : quarantined)
        EXPECT_GE(rowOf(table, 0, QString::fromStdString(file)), 0) << file;
    // Which file is which: the former path is whole, or no narrower than the content's
    // path in the quarantine folder, which gives way first.
    EXPECT_TRUE(table->columnWidth(0) >= table->columnWidth(3) || table->columnWidth(3) == table->horizontalHeader()->sectionSizeHint(3))
        << language.toStdString() << ": " << table->columnWidth(0) << " beside " << table->columnWidth(3);
    Picture(language, "quarantine");

    open("actionTask");
    auto* tasks = child<QTreeView>("taskTreeView");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QAbstractItemModel* model = tasks->model();
            return model && model->rowCount() > 0 && model->rowCount(model->index(0, 0)) > 0;
        },
        WaitMs));
    QApplication::processEvents();
    const QModelIndex row = tasks->model()->index(0, 0, tasks->model()->index(0, 0));
    EXPECT_EQ(row.data().toString(), id);
    // The whole id (beside its indentation), name, type and status.
    EXPECT_GE(tasks->visualRect(row).width(), tasks->fontMetrics().horizontalAdvance(id)) << language.toStdString();
    for (int column = 1; column <= 3; ++column) {
        const QModelIndex cell = row.siblingAtColumn(column);
        EXPECT_GE(tasks->columnWidth(column), tasks->fontMetrics().horizontalAdvance(cell.data().toString()))
            << language.toStdString() << " " << cell.data().toString().toStdString();
    }
    Picture(language, "task");
    // The task editor, opened from the page.
    QTimer::singleShot(0, [this, language, chosen] {
        QWidget* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (editor = QApplication::activeModalWidget()) != nullptr; }, WaitMs));
        if (!editor)
            return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor, WaitMs));
        // Each of its three tabs.
        // Its dates in the language chosen.
        auto* start = editor->findChild<QDateEdit*>("dateEdit");
        EXPECT_TRUE(start && start->locale() == chosen) << language.toStdString() << " start date in "
                                                        << (start ? start->locale().name().toStdString() : "-");
        auto* tabs = editor->findChild<QTabWidget*>("TasktabWidget");
        for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QTest::qWait(50);
            NothingCut(editor, language + "-task-editor");
            Readable(editor, language, language + QStringLiteral("-task-editor-%1").arg(tab));
            VeltraQtTesting::SaveScreenshot(editor, language + QStringLiteral("-task-editor-%1").arg(tab));
        }
        EXPECT_NE(tabs, nullptr);
        qobject_cast<QDialog*>(editor)->reject();
    });
    child<QPushButton>("addtaskButton")->click();
    // Opening it left the language's locale the default: the pages' dates stay in it.
    EXPECT_EQ(QLocale().name().toStdString(), chosen.name().toStdString()) << language.toStdString();

    open("actionSetting");
    Picture(language, "setting");
    open("actionUIOption");
    Picture(language, "display-options");

    // The dialogs of the common library, in the same language.
    OptionPasswordDialog prompt(QString::fromStdString(VELTRA::UglyCryptor::Encrypt("x")));
    PictureOf(&prompt, language, "password-prompt");
    VELTRAMessageBox box(1, "VELTRA ZIZADEDUD", child<QLabel>("lockpushButtonlabel")->text());
    PictureOf(&box, language, "message-box");
    VELTRAMessageBoxYesNo question(VELTRAMessageBoxYesNo::DialogTypeStandard, "VELTRA ZIZADEDUD",
                                   child<QLabel>("lockpushButtonlabel")->text());
    PictureOf(&question, language, "question");
    FileChooserDialog chooser(QString::fromStdString(root("/data/")));
    PictureOf(&chooser, language, "file-chooser");
}

TEST_F(ScreenTour, EveryPageAndDialogInEnglishAndGerman)
{
    const std::string kept = EicarFile("kept.com");
    const std::vector<std::string> quarantined{EicarFile("quarantined.com"), EicarFile("invoice-march.com")};
    ScanFound({kept, quarantined[0], quarantined[1]});
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredReports(quarantined[1]) == 1; }, WaitMs));
    const QString id = TaskPage::NewJobId();
    auto job = JobSettingParser::CreateJob();
    job->setString("JobID", id.toStdString());
    job->setString("JobName", "Every night");
    job->setEnum("JobType", 2);
    job->setEnum("IntervalMode", 2);
    job->setBool("IsLocalJob", true);
    job->setString("JobFolders", root("/data"));
    ASSERT_TRUE(VELTRA::VLAVClientConnector(daemon.SocketPath()).JobTask(job->toString()));
    // As the program starts it: at the pages' own size where the screen holds it.
    make(std::string(), QSize());
    english = QLocale();
    RecordTexts();
    // Every tool-bar button, as after the seventh click on the logo.
    for (int i = 0; i <= VLAVDialog::ShowAllClicks; ++i)
        child<QPushButton>("VELTRApushButton")->click();

    // Two files go into the quarantine through the history page.
    open("actionHistory");
    auto* overview = child<QTableView>("ReportIndextableView");
    ASSERT_TRUE(RefreshedUntil("refreshPushButton", [&] { return overview->model()->rowCount() > 0; }));
    QTest::mouseClick(overview->viewport(), Qt::LeftButton, {},
                      overview->visualRect(overview->model()->index(0, 0)).center());
    child<QPushButton>("BackpushButton")->click();
    for (const std::string& file : quarantined) {
        auto* reaction = qobject_cast<QComboBox*>(list()->cellWidget(rowOf(list(), 2, QString::fromStdString(file)), 3));
        ASSERT_NE(reaction, nullptr) << file;
        reaction->setCurrentIndex(2);
        emit reaction->activated(2);
    }
    child<QPushButton>("actionsapplypushButton")->click();
    ASSERT_TRUE(RefreshedUntil("refreshPushButton",
                               [&] { return stateOf(quarantined[0]) == 6 && stateOf(quarantined[1]) == 6; }))
        << DaemonTest::ReadLog(root);

    // A restore that failed leaves its state in the entry's information file, which the
    // quarantine page shows in its "Status" column.
    for (const auto& entry : std::filesystem::directory_iterator(root("/private/var/veltra/qpath")))
        if (entry.path().extension() == ".ifo")
            std::ofstream(entry.path(), std::ios::app) << "\nError = 90\n";

    Tour("en", id, quarantined);
    // Whether the daemon reported a signature update depends on its engines (none here
    // may mean none recorded); the scan above it always reported.
    const bool updateKnown = child<QLabel>("latestupdatelabel")->text() != "Not yet done.";
    ChooseLanguage("Deutsch");
    EXPECT_EQ(child<QAction>("actionUpdate")->text(), "Aktualisieren");
    // The status page shows what it knew before the switch, in German.
    EXPECT_NE(child<QLabel>("latestscanlabel")->text(), "Noch nicht erfolgt.");
    if (updateKnown) {
        EXPECT_NE(child<QLabel>("latestupdatelabel")->text(), "Noch nicht erfolgt.");
    }
    Tour("de", id, quarantined);
    // The shared library's texts (the report states) follow the choice as well.
    open("actionHistory");
    auto* state = qobject_cast<QComboBox*>(list()->cellWidget(rowOf(list(), 2, QString::fromStdString(kept)), 0));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->currentText(), "Virus gefunden");
    ChooseLanguage("English");
}

} // namespace
