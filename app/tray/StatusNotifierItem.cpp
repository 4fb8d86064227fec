#include "StatusNotifierItem.h"

const QList<int> CStatusNotifierItem::kIconSizes{16, 22, 24, 32, 48, 64, 128};

CStatusNotifierItem::CStatusNotifierItem(const CBusTray::Content& content,
                                         const QDBusObjectPath& menu,
                                         std::function<void(CBusTray::Click)> clicked,
                                         QObject* parent)
    : QObject(parent),
      m_id(content.id),
      m_title(content.title),
      m_tip(content.tip),
      m_icon(content.icon),
      m_menu(menu),
      m_clicked(std::move(clicked)) {}

QString CStatusNotifierItem::IconName() const {
    // Where the package has installed the icon into the desktop's theme the host draws
    // it sharp at any size; the pictures serve a panel run from its build tree.
    if (!m_iconName) m_iconName = QIcon::hasThemeIcon(m_id) ? m_id : QString();
    return *m_iconName;
}

SniIconPixmaps CStatusNotifierItem::IconPixmap() const {
    if (!m_pixmaps) m_pixmaps = SniPixmaps(m_icon, kIconSizes);
    return *m_pixmaps;
}

void CStatusNotifierItem::Activate(int /*x*/, int /*y*/) {
    if (m_clicked) m_clicked(CBusTray::Click::Primary);
}

void CStatusNotifierItem::SecondaryActivate(int /*x*/, int /*y*/) {
    if (m_clicked) m_clicked(CBusTray::Click::Secondary);
}

void CStatusNotifierItem::ContextMenu(int /*x*/, int /*y*/) {
    if (m_clicked) m_clicked(CBusTray::Click::Context);
}

void CStatusNotifierItem::Scroll(int /*delta*/, const QString& /*orientation*/) {
    // The panel has nothing that a wheel over its icon would change.
}
