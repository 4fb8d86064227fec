// The list control of the devices and channels pages: the selected row and the record
// index each row carries, also for rows that are not there (a reload may shrink the list).
#include <gtest/gtest.h>

#include <QHeaderView>

#include "panel/ListCtrlEx.h"
#include "support/QtTestApp.h"

namespace {

TEST(ViewListCtrlTest, SelectedIndexAndRowValuesStayInBounds) {
    zeltest::App();
    CListCtrlEx list;
    list.InsertColumn(0, "Name", 100);
    list.InsertColumn(1, "Serial", 100);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.InsertItem(99, QString("dev%1").arg(row)), row);  // past the end: appended
        list.SetItemData(row, 10 + row);
        list.SetItemText(row, 1, QString("S%1").arg(row));
    }
    EXPECT_EQ(list.GetSelectedIndex(), -1);

    list.SelectRow(2);
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    list.SelectRow(7);  // no such row: the selection stays
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    EXPECT_EQ(list.GetItemData(1), 11);
    EXPECT_EQ(list.GetItemText(2, 1), "S2");

    for (int missing : {-1, 3, 100}) {
        EXPECT_EQ(list.GetItemData(missing), -1);
        EXPECT_EQ(list.GetItemText(missing, 0), QString());
        list.SetItemText(missing, 0, "x");  // ignored, no crash
        list.DeleteItem(missing);
    }
    EXPECT_EQ(list.GetItemCount(), 3);

    list.DeleteItem(2);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
}

TEST(ViewListCtrlTest, AppendedRowsFollowTheRowsThereWithTheirTextsAndValues) {
    zeltest::App();
    CListCtrlEx list;
    list.InsertColumn(0, "Device", 100);
    list.InsertColumn(1, "Channel", 100);
    list.InsertItem(0, "first");
    list.AppendItems({});
    EXPECT_EQ(list.GetItemCount(), 1);
    list.AppendItems({{{"Desk", "In 1"}, 4}, {{"Stage", "In 2"}, 7}, {{"Short"}, 9}});
    ASSERT_EQ(list.GetItemCount(), 4);
    const struct {
        int row;
        const char* device;
        const char* channel;
        int value;
    } expected[] = {{1, "Desk", "In 1", 4}, {2, "Stage", "In 2", 7}, {3, "Short", "", 9}};
    for (const auto& row : expected) {
        EXPECT_EQ(list.GetItemText(row.row, 0), row.device);
        EXPECT_EQ(list.GetItemText(row.row, 1), row.channel);
        EXPECT_EQ(list.GetItemData(row.row), row.value);
    }
}

TEST(ViewListCtrlTest, ReplacedRowsChangeOnlyWhatDiffersAndRefillOnAnotherCount) {
    zeltest::App();
    CListCtrlEx list;
    list.InsertColumn(0, "Device", 100);
    list.InsertColumn(1, "Serial", 100);
    list.ReplaceItems({{{"Desk", "S1"}, 0}, {{"Stage", "S2"}, 1}});
    list.SelectRow(1);
    int changedCells = 0, resets = 0;
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged, &list,
                     [&] { ++changedCells; });
    QObject::connect(list.model(), &QAbstractItemModel::modelReset, &list, [&] { ++resets; });

    // The same rows again: nothing signalled, the selection kept.
    list.ReplaceItems({{{"Desk", "S1"}, 0}, {{"Stage", "S2"}, 1}});
    EXPECT_EQ(changedCells, 0);
    EXPECT_EQ(list.GetSelectedIndex(), 1);
    // One text and one value differ: only those change, in place.
    list.ReplaceItems({{{"Desk", "S1"}, 0}, {{"Stage B", "S2"}, 5}});
    EXPECT_EQ(list.GetItemText(1, 0), "Stage B");
    EXPECT_EQ(list.GetItemData(1), 5);
    EXPECT_EQ(changedCells, 2);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(list.GetSelectedIndex(), 1);
    // Another count: filled anew, as the caller's reload would.
    list.ReplaceItems({{{"Only", "S9"}, 3}});
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 1), "S9");
    EXPECT_EQ(list.GetItemData(0), 3);
    list.ReplaceItems({});
    EXPECT_EQ(list.GetItemCount(), 0);
}

// A list narrower than its columns shares out its width, never below what a heading
// needs; the headings are measured again after the font changes.
TEST(ViewListCtrlTest, NarrowColumnsKeepRoomForTheirHeadingsAlsoAfterAFontChange) {
    zeltest::App();
    CListCtrlEx list;
    list.InsertColumn(0, "A rather long first heading", 160);
    list.InsertColumn(1, "Second", 160);
    list.resize(120, 100);
    list.show();
    const auto headingsFit = [&list] {
        for (int column = 0; column < 2; ++column)
            if (list.columnWidth(column) < list.header()->sectionSizeHint(column)) return false;
        return true;
    };
    EXPECT_TRUE(headingsFit());
    QFont larger = list.font();
    larger.setPointSize(larger.pointSize() * 3);
    list.setFont(larger);
    list.resize(110, 100);
    EXPECT_TRUE(headingsFit());
}

}  // namespace
