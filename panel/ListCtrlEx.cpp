#include "ListCtrlEx.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

#include "DialogUnits.h"

namespace {

// Qt measures every heading in bold, the weight of a highlighted section. These lists
// never highlight one, so a heading is measured in the weight it is drawn in: the sizes
// are exact, and no bold face is loaded only to measure. (Their headings are plain texts:
// no icons, no sort indicators.)
class CListHeader : public QHeaderView {
public:
    explicit CListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // as a tree view's own
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.fontMetrics = fontMetrics();
        option.text = model()->headerData(logicalIndex, orientation()).toString();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

}  // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeWidget(parent) {
    setHeader(new CListHeader(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);  // full-row select
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(true);  // header drag-and-drop
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CListCtrlEx::ItemChanged);
}

int CListCtrlEx::GetSelectedIndex() const {
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (topLevelItem(row)->isSelected()) return row;
    return -1;
}

void CListCtrlEx::InsertColumn(int column, const QString& heading, int width) {
    if (columnCount() <= column) setColumnCount(column + 1);
    headerItem()->setText(column, heading);
    headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    if (static_cast<int>(m_templateWidths.size()) <= column)
        m_templateWidths.resize(static_cast<std::size_t>(column) + 1, 0);
    m_templateWidths[static_cast<std::size_t>(column)] = width;
    m_headingWidths.assign(m_templateWidths.size(), -1);
    FitColumns();
}

int CListCtrlEx::HeadingWidth(std::size_t column) {
    if (m_headingWidths.size() != m_templateWidths.size())
        m_headingWidths.assign(m_templateWidths.size(), -1);
    int& width = m_headingWidths[column];
    if (width < 0) width = header()->sectionSizeHint(static_cast<int>(column));
    return width;
}

void CListCtrlEx::FitColumns() {
    const DialogUnits units(font());
    int total = 0;
    for (int width : m_templateWidths) total += units.TemplatePixelsX(width);
    // Until the list has received its size its viewport's width means nothing: the
    // columns keep their template's widths and the pending resize fits them, without
    // measuring headings for a width the list never shows.
    const int room = testAttribute(Qt::WA_PendingResizeEvent) ? 0 : viewport()->width();
    // A list shown narrower than its template shares out what it has, never less than a
    // heading needs.
    const bool shrink = room > 0 && total > room;
    for (std::size_t column = 0; column < m_templateWidths.size(); ++column) {
        int width = units.TemplatePixelsX(m_templateWidths[column]);
        if (shrink) {
            const int heading = HeadingWidth(column);
            width = std::max(heading, width * room / total);
        }
        setColumnWidth(static_cast<int>(column), width);
    }
}

void CListCtrlEx::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    FitColumns();
}

void CListCtrlEx::changeEvent(QEvent* event) {
    QTreeWidget::changeEvent(event);
    // The headings' widths follow the font and the style: measured anew when next needed.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_headingWidths.assign(m_templateWidths.size(), -1);
}

int CListCtrlEx::InsertItem(int row, const QString& text) {
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, Qt::UserRole, 0);
    insertTopLevelItem(row, item);
    return row;
}

void CListCtrlEx::SetItemText(int row, int column, const QString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, text);
}

QString CListCtrlEx::GetItemText(int row, int column) const {
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

void CListCtrlEx::SetItemData(int row, int value) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setData(0, Qt::UserRole, value);
}

int CListCtrlEx::GetItemData(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void CListCtrlEx::DeleteItem(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    const bool wasSelected = item->isSelected();
    delete takeTopLevelItem(row);
    // The view moves the selection to a neighbour; a list control leaves none selected.
    if (wasSelected) clearSelection();
}

void CListCtrlEx::DeleteAllItems() { clear(); }

void CListCtrlEx::ReplaceItems(const std::vector<ListRow>& rows) {
    if (static_cast<std::size_t>(topLevelItemCount()) != rows.size()) {
        DeleteAllItems();
        AppendItems(rows);
        return;
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        QTreeWidgetItem* item = topLevelItem(static_cast<int>(row));
        const QStringList& texts = rows[row].texts;
        // Setting a text or value a cell already has signals nothing.
        for (int column = 0; column < std::max<int>(columnCount(), texts.size()); ++column)
            item->setText(column, column < texts.size() ? texts.at(column) : QString());
        item->setData(0, Qt::UserRole, rows[row].data);
    }
}

void CListCtrlEx::AppendItems(const std::vector<ListRow>& rows) {
    if (rows.empty()) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const ListRow& row : rows) {
        auto* item = new QTreeWidgetItem(row.texts);
        item->setData(0, Qt::UserRole, row.data);
        items.append(item);
    }
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    addTopLevelItems(items);
    setUpdatesEnabled(updates);
}

void CListCtrlEx::SelectRow(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    setCurrentItem(item);
    item->setSelected(true);
}

void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    // Only the left button opens a row, as a list control's double-click notice does.
    if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit DoubleClicked();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : QTreeWidget(parent) {}
