// The history page over a real report database that the test fills with the daemon's own
// writer, on the offscreen platform: the overview, the report list with its paging and
// its one row per file, the reactions and their copying to selected rows, and what the
// page does when the daemon is not there. The daemon's side runs in the end-to-end test.
#include "vlavclientqt/HistoryPage.h"

#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdb/SqliteReportIndexReader.h"
#include "vlavclientdb/SqliteReportReader.h"
#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

using VELTRA::SqliteReport::ScanReport;
using VELTRA::SqliteReportIndex::ScanReportIndex;

// A report's text form, as the tray hands it over.
QString ReportText(const std::vector<std::pair<std::string, std::string>>& keys)
{
    // Values are set as text whatever their meaning, the state included.
    VELTRA::MapSetting report(VELTRA::ReportKeys);
    for (const auto& [key, value] : keys)
        report.setString(key, value);
    return QString::fromStdString(report.toString());
}

// Each test gets a database of its own. job() and report() fill it through the writer, make()
// builds a page that reads the same file through the two readers, and the small helpers look into
// the page by object name. Rows may be stored before or after make(), but the page shows later
// ones only after a refresh or when a job is opened.
class HistoryPageTest : public ::testing::Test {
protected:
    // The tables have to be there before a test stores its first row.
    void SetUp() override { ASSERT_TRUE(writer.InitTableCheck()); }

    // Can be called again within a test: the new page is built first, then the old one is
    // destroyed by the assignment.
    void make()
    {
        HistoryPageSources sources;
        // The callbacks capture the fixture and read the database anew on each call, which is why
        // a refresh can find rows stored since the last one.
        sources.jobs = [this] {
            reader.InitTableCheck();
            return reader.ReportIndex("");
        };
        sources.reportCount = [this](const std::string& id) {
            reports.InitTableCheck();
            return static_cast<int>(reports.ReportCount(id));
        };
        // Offset and limit come from the page, so its paging is tested against the real query.
        sources.reports = [this](const std::string& id, int offset, int limit) {
            reports.InitTableCheck();
            return reports.Report(id, offset, limit);
        };
        // Nobody listens there: every request fails.
        sources.socketPath = dir / "no-daemon";
        page = std::make_unique<HistoryPage>(config, soa, sod, nullptr, sources);
        page->resize(900, 600);
        page->show();
    }
    // A failed ASSERT in this helper ends the helper, not the test that called it; the test is
    // still marked as failed.
    void job(const std::string& id, int files, int viruses, const std::string& start = "2026-12-01 10:00:00",
             const std::string& end = "2026-12-01 10:05:00")
    {
        ASSERT_TRUE(writer.Store(ScanReportIndex{id, start, end, "/home", 1, files, viruses, 0, ""}));
    }
    void report(const std::string& profile, const std::string& file, int state, const std::string& virus = "EICAR")
    {
        ScanReport r;
        r.ProfileID = profile;
        r.FileName = file;
        r.State = state;
        r.VirusName = virus;
        // The same date for every report, so which one is newest follows from the order of storing
        // and not from the time.
        r.Date = "2026-12-01 10:01:00";
        ASSERT_TRUE(writer.Store(r));
    }
    // The name has to be one that setupUi gives. ASSERT cannot be used in a function that returns
    // a value, so a missing control is recorded as a failure and null is returned.
    template <typename T>
    T* child(const char* name)
    {
        T* object = page->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    QTableWidget* list() { return child<QTableWidget>("VirustableWidget"); }
    QTableView* overview() { return child<QTableView>("ReportIndextableView"); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QString label(const char* name) { return child<QLabel>(name)->text(); }
    // The file names in the order of the rows; column 2 holds them.
    QStringList files()
    {
        QStringList names;
        for (int row = 0; row < list()->rowCount(); ++row)
            names << list()->item(row, 2)->text();
        return names;
    }
    // Column 0 shows the state and column 3 the reaction, both as combo boxes set into the cells.
    // A cell without a combo box gives null.
    QComboBox* box(int row, int column) { return qobject_cast<QComboBox*>(list()->cellWidget(row, column)); }
    // Finds a job by the id in column 0, so the tests do not depend on the order of the overview.
    // An unknown id gives an invalid index, whose row is -1.
    QModelIndex overviewRow(const QString& id)
    {
        auto* model = overview()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == id)
                return model->index(row, 0);
        return {};
    }

    // Declared first because the database path is built from it, and so destroyed last, after the
    // objects that use the file.
    VeltraTesting::TempDir dir;
    std::string db = dir / "ScanReport.db";
    VELTRA::SqliteReportWriter writer{db};
    VELTRA::SqliteReportIndexReader reader{db};
    VELTRA::SqliteReportReader reports{db};
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    std::shared_ptr<VELTRA::ScanProfileSetting> soa = std::make_shared<VELTRA::ScanProfileSetting>("SOA");
    std::shared_ptr<VELTRA::ScanProfileSetting> sod = std::make_shared<VELTRA::ScanProfileSetting>("SOD");
    // Declared last and so destroyed first, while the readers and settings that its callbacks and
    // pointers refer to still exist.
    std::unique_ptr<HistoryPage> page;
};

TEST_F(HistoryPageTest, AnEmptyDatabaseShowsNoJobAndDisplayReportsWithoutAJobDoesNothing)
{
    make();
    // Nothing is loaded until the window asks.
    EXPECT_EQ(overview()->model()->rowCount(), 0);
    page->slot_refreshpushButton_clicked();
    EXPECT_EQ(overview()->model()->rowCount(), 0);
    // The button carries this text while the overview is shown; pressing it with no job selected
    // must leave the overview in place.
    EXPECT_EQ(button("BackpushButton")->text(), "Display reports");
    QTest::mouseClick(button("BackpushButton"), Qt::LeftButton);
    EXPECT_TRUE(list()->isHidden());
    EXPECT_FALSE(overview()->isHidden());
    EXPECT_TRUE(button("paginationNextpushButton")->isHidden());
    EXPECT_TRUE(button("paginationBackpushButton")->isHidden());
}

TEST_F(HistoryPageTest, TheOverviewListsTheJobsAndOnlyJobsWithVirusesOpen)
{
    job("SOD-clean", 10, 0);
    job("SOD-dirty", 10, 2);
    // Stored with zero files and viruses, so the two counts of 2 expected below have to come from
    // the reports under SOA-1 and SOA-2.
    job("SOA", 0, 0);
    report("SOD-dirty", "/data/a", 2);
    report("SOA-1", "/data/b", 6);
    report("SOA-2", "/data/c", 2);
    make();
    page->slot_refreshpushButton_clicked();
    auto* model = overview()->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Infected");
    // The on-access row counts every on-access report.
    const QModelIndex soaRow = overviewRow("SOA");
    EXPECT_EQ(model->index(soaRow.row(), 1).data().toString(), "2");
    EXPECT_EQ(model->index(soaRow.row(), 2).data().toString(), "2");
    EXPECT_FALSE(model->flags(soaRow) & Qt::ItemIsEditable);

    // This job has 10 files and no virus, so even a double click must not open it, and the button
    // is disabled.
    page->slot_ReportIndextableViewitem_doubleClicked(overviewRow("SOD-clean"));
    EXPECT_FALSE(button("BackpushButton")->isEnabled());
    EXPECT_TRUE(list()->isHidden());

    // A single click only selects the job and enables the button; the list opens with the button.
    page->slot_ReportIndextableViewitem_clicked(soaRow);
    EXPECT_TRUE(button("BackpushButton")->isEnabled());
    QTest::mouseClick(button("BackpushButton"), Qt::LeftButton);
    EXPECT_FALSE(list()->isHidden());
    // Opening SOA gathers the reports of both on-access ids in one list.
    EXPECT_EQ(files(), (QStringList{"/data/b", "/data/c"}));
    EXPECT_EQ(label("JobNamelabel"), "SOA");
    EXPECT_EQ(button("BackpushButton")->text(), "Job overview");

    // Back to the overview, and into the other job.
    QTest::mouseClick(button("BackpushButton"), Qt::LeftButton);
    EXPECT_TRUE(list()->isHidden());
    // A double click opens the job directly, without the button.
    page->slot_ReportIndextableViewitem_doubleClicked(overviewRow("SOD-dirty"));
    EXPECT_EQ(files(), QStringList{"/data/a"});
    VeltraQtTesting::SaveScreenshot(page.get(), "report-list");
}

// The daemon stores a job's times as ISO 8601 text in UTC; the overview shows them in the
// user's language and time zone, short enough for the job's id to stay whole beside them.
// A text that is no time is shown as it stands.
TEST_F(HistoryPageTest, TheOverviewShowsTheJobsTimesInTheUsersLanguage)
{
    struct Case {
        const char* language;
        QLocale locale;
    };
    const std::string id = "SOS-0bee6534-fa7e-11f1-a628-02fc00000001";
    // The scan runs past midnight in UTC, so a mix-up of start and end or a missing conversion of
    // the date would show.
    job(id, 2, 0, "2026-12-17T23:27:19Z", "2026-12-18T00:02:03Z");
    job("SOD-odd", 1, 0, "not a time", "");
    // The expected texts go through the same conversion to local time as the user's view, so the
    // test holds in any time zone.
    const QDateTime start = QDateTime::fromString("2026-12-17T23:27:19Z", Qt::ISODate);
    const QDateTime end = QDateTime::fromString("2026-12-18T00:02:03Z", Qt::ISODate);
    for (const Case& c : {Case{"en", QLocale(QLocale::English, QLocale::UnitedStates)},
                          Case{"de", QLocale(QLocale::German, QLocale::Germany)}}) {
        // As after the user's choice on the settings page.
        TranslationWidget::ChooseLocale(c.locale);
        // Built after the locale was chosen, so the page starts with it.
        make();
        // Narrower than the 900 pixels of make(), to leave the id column less room.
        page->resize(700, 600);
        page->slot_refreshpushButton_clicked();
        // Lets pending layout and resize events take effect before the column width is read.
        QApplication::processEvents();
        auto* model = overview()->model();
        const int row = overviewRow(QString::fromStdString(id)).row();
        ASSERT_GE(row, 0) << c.language;
        EXPECT_EQ(model->index(row, 3).data().toString().toStdString(),
                  c.locale.toString(start.toLocalTime(), QLocale::ShortFormat).toStdString())
            << c.language;
        EXPECT_EQ(model->index(row, 4).data().toString().toStdString(),
                  c.locale.toString(end.toLocalTime(), QLocale::ShortFormat).toStdString())
            << c.language;
        // The unreadable start must come through unchanged and the empty end must stay empty, not
        // turn into some default date.
        const int odd = overviewRow("SOD-odd").row();
        EXPECT_EQ(model->index(odd, 3).data().toString(), "not a time") << c.language;
        EXPECT_EQ(model->index(odd, 4).data().toString(), "") << c.language;
        // The id whole beside them, at the width the window gives the page.
        // (the view draws a cell's text inside its focus frame's margin and a pixel each side)
        const int margins = 2 * (overview()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        // elidedText returns the text unchanged when it fits, so equality with the id means that
        // nothing was cut.
        const QString shown = overview()->fontMetrics().elidedText(QString::fromStdString(id), Qt::ElideMiddle,
                                                                   overview()->columnWidth(0) - margins);
        EXPECT_EQ(shown.toStdString(), id) << c.language << " at " << overview()->columnWidth(0) << " pixels";
        VeltraQtTesting::SaveScreenshot(page.get(), QString::fromLatin1(c.language));
    }
    // The choice is held outside the page and would otherwise reach the tests that run later in
    // the same process.
    TranslationWidget::ChooseLocale(std::nullopt);
    page.reset();
    make(); // the system language's locale the default again
}

TEST_F(HistoryPageTest, PagesOfFiftyReportsWithTheirLabels)
{
    struct Case {
        int reports;
        QString total;
    };
    // 120 reports fill two pages and leave 20 for a third; 100 fill exactly two, which must not
    // produce an empty third one.
    for (const Case& c : {Case{120, "3"}, Case{100, "2"}}) {
        const std::string id = "SOD-" + std::to_string(c.reports);
        std::vector<ScanReport> rows;
        for (int i = 0; i < c.reports; ++i) {
            ScanReport r;
            r.ProfileID = id;
            // Starting at 1000 keeps all names four digits long, so their order as text is also
            // the order of storing.
            r.FileName = "/f/" + std::to_string(1000 + i);
            r.State = 2;
            rows.push_back(r);
        }
        ASSERT_TRUE(writer.StoreList(rows));
        // A fresh page for each case; the rows of the first case stay in the database under their
        // own id and must not be counted in the second.
        make();
        page->slot_displayReport(QString::fromStdString(id));
        EXPECT_EQ(label("CurrentPagelabel"), "1");
        EXPECT_EQ(label("TotalPagelabel"), c.total);
        // The first page ends with the newest file: with 120 reports its last row is /f/1119.
        EXPECT_EQ(list()->rowCount(), 50);
        EXPECT_TRUE(button("paginationBackpushButton")->isHidden());
        // Newest first.
        EXPECT_EQ(files().last(), QString("/f/%1").arg(1000 + c.reports - 1));
        const int pages = c.total.toInt();
        // One click fewer than there are pages, since the first is already shown.
        for (int i = 1; i < pages; ++i)
            QTest::mouseClick(button("paginationNextpushButton"), Qt::LeftButton);
        EXPECT_EQ(label("CurrentPagelabel"), c.total);
        EXPECT_TRUE(button("paginationNextpushButton")->isHidden());
        EXPECT_FALSE(button("paginationBackpushButton")->isHidden());
        // What the full pages leave over: 120 - 50 * 2 = 20 rows, or 100 - 50 * 1 = 50.
        EXPECT_EQ(list()->rowCount(), c.reports - 50 * (pages - 1));
        // One step back from the last page: from 3 to 2, or from 2 to 1.
        QTest::mouseClick(button("paginationBackpushButton"), Qt::LeftButton);
        EXPECT_EQ(label("CurrentPagelabel"), QString::number(pages - 1));
    }
}

TEST_F(HistoryPageTest, AFileReportedThreeTimesIsOneRowWithItsNewestState)
{
    report("SOD-1", "/b", 2);
    report("SOD-1", "/a", 2);
    report("SOD-1", "/b", 2);
    report("SOD-1", "/b", 6); // the newest
    make();
    page->slot_displayReport("SOD-1");
    // Four reports on two files make two rows.
    ASSERT_EQ(files(), (QStringList{"/a", "/b"}));
    // The index in the state box is the state number itself, here 6 from the last report on /b and
    // not the 2 of its earlier ones.
    EXPECT_EQ(box(1, 0)->currentIndex(), 6);
    EXPECT_FALSE(box(1, 0)->isEnabled());
    EXPECT_FALSE(box(1, 3)->isEnabled()); // no reaction for a quarantined file
    EXPECT_TRUE(box(0, 3)->isEnabled());
    EXPECT_EQ(list()->item(0, 1)->text(), "EICAR");

    // A refresh after the daemon stored a newer state shows it.
    report("SOD-1", "/a", 5);
    QTest::mouseClick(button("refreshPushButton"), Qt::LeftButton);
    EXPECT_EQ(box(0, 0)->currentIndex(), 5);
}

// Four states are set against a selection of the first three rows. The second row is selected but
// quarantined, and the fourth is not selected, so neither may receive the reaction.
TEST_F(HistoryPageTest, AReactionIsCopiedToTheSelectedRowsThatAllowOne)
{
    report("SOD-1", "/a", 2);
    report("SOD-1", "/b", 6);
    report("SOD-1", "/c", 32);
    report("SOD-1", "/d", 1);
    make();
    page->slot_displayReport("SOD-1");
    // Select without Clear adds each row to the selection instead of replacing the one before.
    for (int row : {0, 1, 2})
        list()->selectionModel()->select(list()->model()->index(row, 2),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page->slot_actioncomboBox_activated(HistoryPage::Disinfect);
    EXPECT_EQ(box(0, 3)->currentIndex(), HistoryPage::Disinfect);
    EXPECT_EQ(box(1, 3)->currentIndex(), HistoryPage::NoAction);
    EXPECT_EQ(box(2, 3)->currentIndex(), HistoryPage::Disinfect);
    EXPECT_EQ(box(3, 3)->currentIndex(), HistoryPage::NoAction);

    // Rows on "No action" are left out, so four rows give two jobs, in row order. Afterwards the
    // reaction boxes of all four rows are disabled, also of those that gave no job.
    const QList<HistoryFileJobStruct> chosen = page->clickedFileList();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0].fileName, "/a");
    EXPECT_EQ(chosen[0].profileID, "SOD-1");
    EXPECT_EQ(chosen[0].virusName, "EICAR");
    EXPECT_EQ(chosen[0].jobType, HistoryPage::DisinfectJob);
    EXPECT_EQ(chosen[1].fileName, "/c");
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(box(row, 3)->isEnabled()) << row;
}

TEST_F(HistoryPageTest, ReactionsTheDaemonDidNotTakeShowErrorAndNoneSendsNothing)
{
    report("SOD-1", "/a", 2);
    report("SOD-1", "/b", 2);
    make();
    page->slot_displayReport("SOD-1");
    // Connected before anything is sent, so no signal of the sender thread can be missed.
    QSignalSpy errors(page->messageSender(), &HistoryPageMessageSender::signal_message_send_error);

    // Every row on "No action": nothing to send, the boxes are disabled all the same.
    page->slot_actionsapplypushButton_clicked();
    // isFinished() is false until a run has ended, so this also shows that the sender was started
    // with an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->messageSender()->isFinished(); }, 5000));
    // Delivers what the thread queued for the page before the result is judged.
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.count(), 0);
    EXPECT_FALSE(box(0, 3)->isEnabled());

    page->slot_refreshpushButton_clicked(); // the same rows: nothing redrawn
    // Opening the job again rebuilds the rows, which makes the disabled reaction boxes usable for
    // the second part.
    page->slot_displayReport("SOD-1");
    box(0, 3)->setCurrentIndex(HistoryPage::Remove);
    box(1, 3)->setCurrentIndex(HistoryPage::MoveToQuarantine);
    QTest::mouseClick(button("actionsapplypushButton"), Qt::LeftButton);
    // One error for each of the two files, as nobody listens at the socket path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() == 2; }, 10000));
    // The spy may have counted a signal before the page has handled it, so the change of the rows
    // is waited for separately. State 32 is the one shown as "Error".
    ASSERT_TRUE(QTest::qWaitFor([&] { return box(1, 0)->currentIndex() == 32; }, 5000));
    EXPECT_EQ(box(0, 0)->currentIndex(), 32);
    EXPECT_EQ(box(0, 0)->currentText(), "Error");
    // The button has to become usable again after a failed sending as well; this happens some time
    // after the errors.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button("deletelogfilepushButton")->isEnabled(); }, 5000));
}

TEST_F(HistoryPageTest, PagingWithUnappliedReactionsAsksFirstAndNoKeepsThePage)
{
    // 60 reports make two pages, so there is a next page to go to.
    for (int i = 0; i < 60; ++i)
        report("SOD-1", "/f/" + std::to_string(100 + i), 2);
    make();
    page->slot_displayReport("SOD-1");
    box(0, 3)->setCurrentIndex(HistoryPage::Remove);
    // setCurrentIndex does not emit activated, which Qt sends for a choice made by the user.
    // Without this line the page would not hear of the change.
    emit box(0, 3)->activated(HistoryPage::Remove);
    QString question;
    // Set up before the click, because the message box runs its own event loop inside the click.
    // The timer fires in that loop and answers "No"; without it the click would never return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        question = box->text();
        box->button(QMessageBox::No)->click();
    });
    QTest::mouseClick(button("paginationNextpushButton"), Qt::LeftButton);
    EXPECT_EQ(question, "Apply changes for all modified files.");
    EXPECT_EQ(label("CurrentPagelabel"), "1");
    // The reaction chosen before is still there, so refusing loses nothing.
    EXPECT_EQ(box(0, 3)->currentIndex(), HistoryPage::Remove);
}

TEST_F(HistoryPageTest, AReportNotificationOpensItsJobAndSelectsItsFile)
{
    report("SOD-7", "/x", 2);
    report("SOD-7", "/y", 2);
    make();
    // Text that cannot be read as a report must leave the overview as it is.
    page->slot_history_show_notify("not a report");
    EXPECT_TRUE(list()->isHidden());
    // Opens the job without a click in the overview and selects the row of the named file: /y is
    // the second of two, so row 1.
    page->slot_history_show_notify(ReportText({{"ProfileID", "SOD-7"}, {"FileName", "/y"}, {"State", "2"}}));
    EXPECT_FALSE(list()->isHidden());
    EXPECT_EQ(page->currentProfileID(), "SOD-7");
    const auto selected = list()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), 1);
    // A click into the list chooses the selected files for deletion.
    page->slot_VirustableWidget_clicked();
    // The deletion list holds the selected file alone, together with the id of the job it was
    // shown in.
    ASSERT_EQ(page->deleteList().size(), 1);
    EXPECT_EQ(page->deleteList()[0].fileName, "/y");
    EXPECT_EQ(page->deleteList()[0].profileID, "SOD-7");
}

// Needs no page and no daemon, since the request text is made from the entry alone. The cases
// cover an empty file name, which is sent as an empty string and not left out, quotes and a blank
// in a path, and an on-access id with and without a suffix.
TEST(HistoryPageLogRemover, ADeletionIsOneCompactObjectAndTheOnAccessHistoryIsOneList)
{
    struct Case {
        QString profile, file;
        std::string text;
    };
    for (const Case& c : {Case{"SOD-1", "", R"({"FileName":"","ProfileID":"SOD-1"})"},
                          Case{"SOD-1", "/a b/\"c\"", R"({"FileName":"/a b/\"c\"","ProfileID":"SOD-1"})"},
                          Case{"SOA-12", "/x", R"({"FileName":"/x","ProfileID":"SOA"})"},
                          Case{"SOA", "", R"({"FileName":"","ProfileID":"SOA"})"}})
        EXPECT_EQ(HistoryPageLogRemover::RequestText({c.profile, c.file, {}, 0}), c.text);
}

} // namespace
