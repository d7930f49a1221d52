// The columns of a table at the table's width, on the offscreen platform: a table laid out
// as the quarantine's (two long paths beside a name, a size and a state) at widths too
// narrow for every text. Columns of long texts that give way together share what they
// give, so that neither is left with a few characters while the other keeps its whole
// text; those that matter least give way first, those that matter as much as a state
// only together with the states.
#include "vlavclientqt/TableColumns.h"

#include "vlavclientqt/StateBox.h"

#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <memory>
#include <ostream>
#include <string>

namespace {

constexpr int FileColumn = 0, QFileColumn = 3, StateColumn = 4;

struct Case {
    const char* name;
    QString file, qfile;
    int room;                // the viewport's width
    TableColumns::GivingWay order;
    bool state = false;      // the entries carry the state of a failed action
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TableColumnsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const Case& c = GetParam();
        table = std::make_unique<QTableWidget>(2, 5);
        table->setHorizontalHeaderLabels({"File name", "Virus name", "File size", "QFile name", "Status"});
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->verticalHeader()->hide();
        for (int row = 0; row < 2; ++row) {
            const QString suffix = QString::number(row);
            table->setItem(row, FileColumn, new QTableWidgetItem(c.file + suffix));
            table->setItem(row, 1, new QTableWidgetItem("EICAR-Test-File"));
            table->setItem(row, 2, new QTableWidgetItem("68"));
            table->setItem(row, QFileColumn, new QTableWidgetItem(c.qfile + suffix));
        }
        const int frame = 2 * table->frameWidth();
        table->resize(c.room + frame, 300);
        table->show();
        QApplication::processEvents();
        ASSERT_EQ(table->viewport()->width(), c.room);
                if (c.state)
            for (int row = 0; row < 2; ++row)
                table->setCellWidget(row, StateColumn, StateBox::Make(90));
        TableColumns::Fit(table.get(), {FileColumn, QFileColumn}, c.order);
    }
    int width(int column) const { return table->columnWidth(column); }
    int heading(int column) const { return table->horizontalHeader()->sectionSizeHint(column); }
    // The width the column's longest text takes, without the cell's margins.
    int text(int column) const
    {
        int widest = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            widest = std::max(widest, table->fontMetrics().horizontalAdvance(table->item(row, column)->text()));
        return widest;
    }
    int total() const
    {
        int sum = 0;
        for (int column = 0; column < table->columnCount(); ++column)
            sum += width(column);
        return sum;
    }
    std::string widths() const
    {
        std::string shown;
        for (int column = 0; column < table->columnCount(); ++column)
            shown += std::to_string(width(column)) + "/" + std::to_string(heading(column)) + " ";
        return shown + "in " + std::to_string(GetParam().room);
    }

    std::unique_ptr<QTableWidget> table;
};

const QString Short = "/home/anna/letters/kept.com-";
const QString Long = "/private/var/veltra/qpath/kept.com-2b9d6c1e-5f3a-4c1d-9e7a-0c8b6a5d4f3e-";
const QString Middle = "/home/anna/documents/2026/invoices/march/kept.com-";

// Both cut, whatever was wider: they end equally wide (the odd pixel aside), and each keeps
// more than its heading.
class SharedTest : public TableColumnsTest {};
TEST_P(SharedTest, EquallyWideColumnsShareWhatTheyGive)
{
    EXPECT_LE(total(), GetParam().room) << widths();
    EXPECT_LE(std::abs(width(FileColumn) - width(QFileColumn)), 1) << widths();
    EXPECT_GE(width(FileColumn), width(QFileColumn)) << widths();
    EXPECT_GT(width(FileColumn), heading(FileColumn)) << widths();
    EXPECT_LT(width(FileColumn), text(FileColumn)) << widths();
}
INSTANTIATE_TEST_SUITE_P(TableColumns, SharedTest,
                         ::testing::Values(Case{"equal paths", Middle, Middle, 560, {}},
                                           Case{"the second wider", Short, Long, 520, {}},
                                           Case{"the first wider", Long, Short, 520, {}}),
                         [](const auto& info) { return std::to_string(info.index); });

// The quarantined content's path matters least: it gives way, down to its heading, before
// the former path, which stays whole where that is enough.
class FirstToGiveWayTest : public TableColumnsTest {};
TEST_P(FirstToGiveWayTest, TheColumnThatMattersLeastGivesWayFirst)
{
    EXPECT_LE(total(), GetParam().room) << widths();
    EXPECT_GE(width(QFileColumn), heading(QFileColumn)) << widths();
    if (width(QFileColumn) > heading(QFileColumn)) {
        EXPECT_GE(width(FileColumn), text(FileColumn)) << "the former path cut first: " << widths();
    } else {
        EXPECT_GE(width(FileColumn), heading(FileColumn)) << widths();
    }
}
INSTANTIATE_TEST_SUITE_P(TableColumns, FirstToGiveWayTest,
                         ::testing::Values(Case{"room for the former path", Middle, Middle, 640, {{QFileColumn}, {}}},
                                           Case{"a long content path", Short, Long, 560, {{QFileColumn}, {}}},
                                           Case{"little room", Middle, Long, 420, {{QFileColumn}, {}}}),
                         [](const auto& info) { return std::to_string(info.index); });

// The quarantine's order with the state of a failed action in every row: the content's
// path gives way first, down to its heading; then the former path and the state give way
// together, the wider first, sharing what they give, each whole as its tip.
class WithStatesTest : public TableColumnsTest {};
TEST_P(WithStatesTest, TheFormerPathAndTheStateShareWhatIsLeft)
{
    EXPECT_LE(total(), GetParam().room) << widths();
    auto* state = qobject_cast<QComboBox*>(table->cellWidget(0, StateColumn));
    ASSERT_NE(state, nullptr);
    const bool stateCut = !state->toolTip().isEmpty();
    const bool fileCut = width(FileColumn) < text(FileColumn);
    if (width(QFileColumn) > heading(QFileColumn)) {
        EXPECT_FALSE(fileCut || stateCut) << "cut while the content's path had room to give: " << widths();
        return;
    }
    EXPECT_TRUE(fileCut || !stateCut) << "the state cut beside a whole path: " << widths();
    if (fileCut && stateCut) {
        EXPECT_LE(std::abs(width(FileColumn) - width(StateColumn)), 1) << widths();
    }
    EXPECT_GT(width(FileColumn), heading(FileColumn)) << widths();
}
INSTANTIATE_TEST_SUITE_P(TableColumns, WithStatesTest,
                         ::testing::Values(Case{"both cut", Middle, Long, 470, {{QFileColumn}, {FileColumn}}, true},
                                           Case{"both cut, more room", Middle, Long, 640, {{QFileColumn}, {FileColumn}}, true},
                                           Case{"only the former path cut", Middle, Long, 760, {{QFileColumn}, {FileColumn}}, true},
                                           Case{"only the content's path cut", Middle, Long, 820, {{QFileColumn}, {FileColumn}}, true}),
                         [](const auto& info) { return std::to_string(info.index); });

} // namespace
