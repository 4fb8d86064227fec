#include "ListGridLines.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cell's content keeps clear of its last column and row of pixels, where the
        // lines go.
        QStyleOptionViewItem inner(option);
        inner.rect.adjust(0, 0, -1, -1);
        QStyledItemDelegate::paint(painter, inner, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect cell = option.rect;
        painter->drawLine(cell.topRight(), cell.bottomRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        painter->restore();
    }

    // One pixel more each way: the room the lines take.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(1, 1);
    }
};

}  // namespace

void ShowGridLines(QAbstractItemView* list) { list->setItemDelegate(new GridLineDelegate(list)); }
