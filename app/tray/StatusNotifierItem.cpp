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
      m_pixmaps(SniPixmaps(content.icon, kIconSizes)),
      m_menu(menu),
      m_clicked(std::move(clicked)) {
    // Where the package has installed the icon into the desktop's theme the host draws
    // it sharp at any size; the pictures serve a panel run from its build tree.
    if (QIcon::hasThemeIcon(content.id)) m_iconName = content.id;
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
