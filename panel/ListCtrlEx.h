// The list of the devices and channels pages: report view, single selection, rows of
// texts that each carry one integer value (the index of their record in the model).
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <vector>

// One row of a list filled at once: its texts by column and its integer value.
struct ListRow {
    QStringList texts;
    int data = 0;
};

class CListCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // The first selected row, or -1 when none is selected.
    int GetSelectedIndex() const;

    // `width` in pixels of the templates' font: the column grows with the font, and in a
    // list too narrow for every column they all give up width in proportion.
    void InsertColumn(int column, const QString& heading, int width);
    int GetItemCount() const { return topLevelItemCount(); }
    // Inserts a row at `row` (clamped to the end) with `text` in column 0; returns its position.
    int InsertItem(int row, const QString& text);
    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    void SetItemData(int row, int value);
    // The row's value, or -1 for a row that does not exist.
    int GetItemData(int row) const;
    // Removes the row; when it was selected, no row is selected afterwards.
    void DeleteItem(int row);
    void DeleteAllItems();
    // Appends the rows in one insertion, with updates suspended: a reload of hundreds of
    // rows then costs the view one layout, not one per row and cell.
    void AppendItems(const std::vector<ListRow>& rows);
    // Makes the rows those given. With as many rows as before they take their texts and
    // values in place, so an unchanged row costs nothing and the selection stays; else
    // the list is emptied and filled anew.
    void ReplaceItems(const std::vector<ListRow>& rows);
    // Selects and focuses `row`; does nothing when there is no such row.
    void SelectRow(int row);

signals:
    // Any change of a row's selection (the page's item-changed handler).
    void ItemChanged();
    // A left-button double click anywhere in the list, or Enter on it: open the selected row.
    void DoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitColumns();
    // What the heading of `column` needs, measured once per font and style.
    int HeadingWidth(std::size_t column);

    std::vector<int> m_templateWidths;
    std::vector<int> m_headingWidths;  // -1: not measured yet
};

// The navigation tree of the view; adds nothing to the tree control.
class CTreeCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);
};
