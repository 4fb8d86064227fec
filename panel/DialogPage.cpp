#include "DialogPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "ControlIds.h"
#include "DialogUnits.h"

CDialogPage::CDialogPage(unsigned templateId, CDrv& drv, QWidget* parent)
    : QWidget(parent), m_drv(drv) {
    setObjectName(ctl_id::ObjectName(static_cast<int>(templateId & 0xFFFF)));
}

bool CDialogPage::CreatePage(QWidget* parent) {
    if (m_created) return false;
    m_created = true;
    setParent(parent);
    hide();
    OnInitDialog();
    setFixedSize(TemplatePixelSize());
    return true;
}

QSize CDialogPage::TemplatePixelSize() const {
    const QSize units = DialogUnits(font()).Size(kTemplateSize.width(), kTemplateSize.height());
    return units.expandedTo(minimumSizeHint());
}

QWidget* CDialogPage::DialogOwner() const {
    QWidget* frame = window();
    return frame != this && frame != parentWidget() ? frame : nullptr;
}

void CDialogPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A push button without auto-default leaves Enter to its parents.
            auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            if (button && button->isEnabled() && isAncestorOf(button)) {
                button->click();
            }
            event->accept();
            return;
        }
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}
