/*
 * Sets a page up in two stages that each run at most once. LoadPage reparents and hides the page,
 * then runs OnLoadData. BuildPage runs only after a load: it calls OnBuildControls and fixes the
 * page's size. Enter clicks the page's focused button, and Escape is swallowed.
 */
#include "DialogPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>

#include "ControlIds.h"
#include "DialogUnits.h"

CDialogPage::CDialogPage(unsigned templateId, CDrv& drv, QWidget* parent)
    : QWidget(parent), m_drv(drv) {
    // Only the low 16 bits of the template id choose the object name.
    setObjectName(ctl_id::ObjectName(static_cast<int>(templateId & 0xFFFF)));
}

bool CDialogPage::CreatePage(QWidget* parent) {
    if (!LoadPage(parent)) return false;
    BuildPage();
    return true;
}

bool CDialogPage::LoadPage(QWidget* parent) {
    if (m_loaded) return false;
    m_loaded = true;
    setParent(parent);
    hide();
    OnLoadData();
    return true;
}

bool CDialogPage::BuildPage() {
    if (!m_loaded || m_built) return false;
    m_built = true;
    OnBuildControls();
    // Fixed after the controls exist, since minimumSizeHint depends on them.
    setFixedSize(TemplatePixelSize());
    // As a show would: a page built while hidden has its controls where they will show,
    // and the view's later resizes move them.
    ensurePolished();
    if (QLayout* controls = layout()) controls->activate();
    return true;
}

QSize CDialogPage::TemplatePixelSize() const {
    const QSize units = DialogUnits(font()).Size(kTemplateSize.width(), kTemplateSize.height());
    // Takes the larger value in each dimension: a template of 700×400 and a hint of 720×380 give
    // 720×400.
    return units.expandedTo(minimumSizeHint());
}

QWidget* CDialogPage::DialogOwner() const {
    QWidget* frame = window();
    // window() is the page itself when it has no parent and the view when the view stands alone;
    // both give nullptr.
    return frame != this && frame != parentWidget() ? frame : nullptr;
}

void CDialogPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A push button without auto-default leaves Enter to its parents.
            auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            // A focused button outside this page is never clicked.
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
