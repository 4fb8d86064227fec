/*
 * Registers an accessibility factory for every non-editable QComboBox that has an accessible name
 * of its own. Such a combo reports that name as Name and its current text as Value. For any other
 * object the factory returns null, so Qt's own interface is used.
 */
#include "NamedComboAccessible.h"

#include <QAccessibleWidget>
#include <QComboBox>

namespace {

class NamedComboAccessible : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text which) const override {
        const auto* combo = static_cast<QComboBox*>(widget());
        switch (which) {
            case QAccessible::Name:
                return combo->accessibleName();
            case QAccessible::Value:
                return combo->currentText();
            default:
                return QAccessibleWidget::text(which);
        }
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }

    void doAction(const QString& action) override {
        auto* combo = static_cast<QComboBox*>(widget());
        // Both the show-menu and the press action open the popup, so a screen reader's default
        // action lists the choices.
        if (action == showMenuAction() || action == pressAction())
            combo->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* NamedComboFactory(const QString& className, QObject* object) {
    auto* combo = qobject_cast<QComboBox*>(object);
    if (!combo || className != QLatin1String("QComboBox") || combo->isEditable() ||
        combo->accessibleName().isEmpty())
        return nullptr;
    return new NamedComboAccessible(combo);
}

}  // namespace

void InstallNamedComboAccessible() {
    // A function-local static runs the registration once, however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(&NamedComboFactory);
        return true;
    }();
    (void)installed;
}
