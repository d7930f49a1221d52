// The quarantine page over a folder of information files the test writes, on the
// offscreen platform: what is listed and how, the confirmation questions, the busy
// state, and what the page shows when the daemon is not there. The daemon's side of
// restore and delete runs in the end-to-end test.
#include "vlavclientqt/QuarantinePage.h"
#include "vlavclientqt/QuarantineInfoFile.h"
#include "vlavclientqt/QuarantinePageMessageSender.h"

#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace {

// Runs the page on a temporary folder. Questions are recorded and answered from the answer member,
// so no box blocks the run. make() alone lists nothing: entries appear once
// slot_quarantine_display() is called.
class QuarantinePageTest : public ::testing::Test {
protected:
    void make()
    {
        QuarantinePageSources sources;
        sources.folder = QString::fromStdString(folder.path() + "/");
        // Nothing listens at this path, so sending a job takes the unreachable branch and the
        // page's error marking can be tested.
        sources.socketPath = socketDir / "no-daemon";
        sources.confirm = [this](QWidget*, const QString& title, const QString& text) {
            questions << title + ": " + text;
            return answer;
        };
        page = std::make_unique<QuarantinePage>(config, nullptr, sources);
        page->resize(900, 500);
        page->show();
    }
    // An entry: content file and information file.
    void entry(const std::string& name, const std::string& info)
    {
        std::ofstream(folder / name) << "content";
        std::ofstream(folder / (name + ".ifo")) << info;
    }
    // The extra lines go at the end, where a test can add an error code.
    static std::string Info(const std::string& file, const std::string& more = "")
    {
        return "FileName = " + file + "\nFileMode = 33188\nUserID = 0\nGroupID = 0\nFileSize = 68\nVirusName = EICAR\n" +
               more;
    }
    QTableWidget* table() { return page->findChild<QTableWidget*>("quarantineTableWidget"); }
    QPushButton* button(const char* name) { return page->findChild<QPushButton*>(name); }
    QString count() { return page->findChild<QLabel*>("totalCountlabel")->text(); }
    // "-" stands for a cell without an item, which keeps it apart from an item with an empty text.
    QString cell(int row, int column) { return table()->item(row, column) ? table()->item(row, column)->text() : "-"; }
    // Null when the row's status cell holds no state box.
    QComboBox* state(int row) { return qobject_cast<QComboBox*>(table()->cellWidget(row, 4)); }
    // The page lists in the folder's own order, so tests find a row by its former path instead of
    // assuming its number; -1 means not listed.
    int rowOf(const QString& file)
    {
        for (int row = 0; row < table()->rowCount(); ++row)
            if (cell(row, 0) == file)
                return row;
        return -1;
    }
    // Adds to the selection without clearing it. The slot is called by hand because selecting
    // through the model emits no clicked signal, and the buttons would stay off.
    void select(std::initializer_list<int> rows)
    {
        for (int row : rows)
            table()->selectionModel()->select(table()->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        page->slot_quarantinetreeViewitemClicked({});
    }

    VeltraTesting::TempDir folder;
    VeltraTesting::TempDir socketDir;
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    QStringList questions;
    bool answer = true;
    // Declared last and so destroyed first, while the questions and the answer that its confirm
    // function uses still exist.
    std::unique_ptr<QuarantinePage> page;
};

TEST_F(QuarantinePageTest, AnEmptyFolderAndEntriesWithoutInformationShowNothing)
{
    make();
    page->slot_quarantine_display();
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(count(), "0");
    // Three ways to be left out: orphan has no information file, lonely.ifo has no content beside
    // it, and nameless.ifo exists but gives no former path.
    std::ofstream(folder / "orphan") << "x";
    std::ofstream(folder / "lonely.ifo") << Info("/gone");
    std::ofstream(folder / "nameless") << "x";
    std::ofstream(folder / "nameless.ifo") << "";
    page->slot_quarantine_display();
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(count(), "0");
    EXPECT_FALSE(button("restorepushButton")->isEnabled());
    EXPECT_TRUE(button("quarantinepushButton")->isHidden());
}

TEST_F(QuarantinePageTest, EachEntryIsOneRowWithItsStateAndItsRealSize)
{
    entry("e1", Info("/home/a.txt"));
    entry("e2", Info("/home/b.txt", "Error = 12\n"));
    // An explicit zero must look like no error line at all, without a state box.
    entry("e3", Info("/home/c.txt", "Error = 0\n"));
    // A size past 4 GiB.
    entry("e4", "FileName = /home/big.iso\nFileSize = 5000000000\nVirusName = X\n");
    // The older form: plain lines, error code 8 standing for "Virus found".
    entry("e5", "/home/old.doc\n33188\n0\n0\n3000000000\nOld.Virus\n8\n");
    make();
    page->slot_quarantine_display();
    ASSERT_EQ(table()->rowCount(), 5);
    EXPECT_EQ(count(), "5");
    const int a = rowOf("/home/a.txt");
    EXPECT_EQ(cell(a, 1), "EICAR");
    EXPECT_EQ(cell(a, 2), "68");
    EXPECT_EQ(cell(a, 3), QString::fromStdString(folder / "e1"));
    EXPECT_EQ(state(a), nullptr);
    EXPECT_EQ(state(rowOf("/home/c.txt")), nullptr);
    QComboBox* failed = state(rowOf("/home/b.txt"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->currentText(), "Error when moving back from Quarantine");
    EXPECT_FALSE(failed->isEnabled());
    // Cut to 32 bits, 5000000000 would show as 705032704.
    EXPECT_EQ(cell(rowOf("/home/big.iso"), 2), "5000000000");
    const int old = rowOf("/home/old.doc");
    EXPECT_EQ(cell(old, 1), "Old.Virus");
    // 3000000000 lies above the signed 32-bit limit of 2147483647, so a signed reading would show
    // up here.
    EXPECT_EQ(cell(old, 2), "3000000000");
    ASSERT_NE(state(old), nullptr);
    EXPECT_EQ(state(old)->currentIndex(), 2);
    VeltraQtTesting::SaveScreenshot(page.get(), "listed");
}

TEST_F(QuarantinePageTest, TheQuestionNamesOneFileOrCountsSeveral)
{
    entry("e1", Info("/home/a.txt"));
    entry("e2", Info("/home/b.txt"));
    entry("e3", Info("/home/c.txt"));
    make();
    page->slot_quarantine_display();
    EXPECT_FALSE(button("restorepushButton")->isEnabled());
    select({rowOf("/home/b.txt")});
    EXPECT_TRUE(button("restorepushButton")->isEnabled());
    answer = false;
    // Called directly instead of through the button, so that the returned list can be checked and
    // nothing is sent.
    auto files = page->clickedFilesList(QuarantinePage::ActionRestore);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(questions.last(), "Abort: Are you sure you want to restore /home/b.txt without disinfecting?");
    // The row of b.txt is still selected and is selected again; it must count once, which gives 3
    // and not 4.
    select({0, 1, 2});
    answer = true;
    files = page->clickedFilesList(QuarantinePage::ActionDelete);
    EXPECT_EQ(questions.last(), "Abort: Are you sure you want to delete all selected 3 files?");
    ASSERT_EQ(files.size(), 3);
    // The content path must be the full one: for e1 it is the folder's path, a slash and e1.
    EXPECT_EQ(files[0].qFileName, QString::fromStdString(folder.path() + "/") + files[0].qFileName.section('/', -1));
    (void)page->clickedFilesList(QuarantinePage::ActionDisinfectRestore);
    EXPECT_EQ(questions.last(), "Abort: Are you sure you want to disinfect and restore all selected 3 files?");
}

TEST_F(QuarantinePageTest, RequestsTheDaemonDidNotTakeShowCanNotSentToService)
{
    // One entry carries an error code from before and the other none, so the same final text is
    // checked over both starting states.
    entry("e1", Info("/home/a.txt", "Error = 4\n"));
    entry("e2", Info("/home/b.txt"));
    make();
    page->slot_quarantine_display();
    QSignalSpy errors(page->messageSender(), &QuarantinePageMessageSender::signal_message_send_error);
    select({0, 1});
    QTest::mouseClick(button("disinfectpushButton"), Qt::LeftButton);
    // act() switches refresh off before the click returns, so no wait is needed here.
    EXPECT_FALSE(button("refreshpushButton")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() == 2; }, 10000));
    // The error signals were queued ahead of the finished one, so once refresh is enabled again
    // both rows have been marked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("refreshpushButton")->isEnabled(); }, 5000));
    for (const char* file : {"/home/a.txt", "/home/b.txt"}) {
        QComboBox* box = state(rowOf(file));
        ASSERT_NE(box, nullptr) << file;
        EXPECT_EQ(box->currentText(), "Can not sent to Service") << file;
    }
    // "No" sends nothing: no error either.
    answer = false;
    QTest::mouseClick(button("deletepushButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->messageSender()->isFinished(); }, 5000));
    // Delivers what the sender emitted before it ended, so that a stray error would still be
    // counted below.
    QCoreApplication::processEvents();
    // Still the two errors of the first request.
    EXPECT_EQ(errors.count(), 2);
}

TEST_F(QuarantinePageTest, CtrlAOnAnEmptyTableAsksAboutNoFileAndSendsNothing)
{
    make();
    page->slot_quarantine_display();
    // Nothing can be selected in an empty table, yet the slot enables the buttons without looking
    // at the selection. The click below therefore gets as far as the question, with a count of 0.
    page->slot_actionCtrlAPressed();
    EXPECT_TRUE(button("restorepushButton")->isEnabled());
    EXPECT_TRUE(button("quarantinepushButton")->isHidden());
    QSignalSpy errors(page->messageSender(), &QuarantinePageMessageSender::signal_message_send_error);
    QTest::mouseClick(button("restorepushButton"), Qt::LeftButton);
    EXPECT_EQ(questions.last(), "Abort: Are you sure you want to restore all selected 0 files without disinfecting?");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->messageSender()->isFinished(); }, 5000));
    QCoreApplication::processEvents();
    // No daemon is there either, but errors are told per file and the list has none.
    EXPECT_EQ(errors.count(), 0);
}

TEST_F(QuarantinePageTest, AReportNotificationMarksTheCellsOfItsFile)
{
    entry("e1", Info("/home/a.txt"));
    entry("e2", Info("/home/b.txt"));
    make();
    page->slot_quarantine_display();
    VELTRA::MapSetting report(VELTRA::ReportKeys);
    report.setString("FileName", "/home/b.txt");
    // The state plays no part in the marking; the slot reads only the file name.
    report.setString("State", "6");
    page->slot_quarantine_show_notify(QString::fromStdString(report.toString()));
    const int b = rowOf("/home/b.txt");
    EXPECT_EQ(table()->item(b, 0)->background().color(), QColor(Qt::red));
    // /home/a.txt does not end with /home/b.txt, so its cell must keep its background.
    EXPECT_NE(table()->item(rowOf("/home/a.txt"), 0)->background().color(), QColor(Qt::red));
}

TEST(QuarantineInfoFile, AnUnreadableFileGivesNoFormerPath)
{
    VeltraTesting::TempDir dir;
    // A missing file gives an empty former path and no failure of its own; the page relies on that
    // to skip the entry.
    EXPECT_TRUE(QuarantineInfoFile::Read(QString::fromStdString(dir / "missing.ifo")).fileName.isEmpty());
    // A bad number spoils the size and the state, not the texts read before it.
    std::ofstream(dir / "bad.ifo") << "FileName = /x\nFileSize = many\nVirusName = V\n";
    const auto info = QuarantineInfoFile::Read(QString::fromStdString(dir / "bad.ifo"));
    EXPECT_EQ(info.fileName, "/x");
    EXPECT_EQ(info.fileSize, 0u);
}

} // namespace
