/*
 * Turns one QAction into the property map that menu hosts read, with the interface's defaults left
 * out, and supplies those defaults and a name filter for the exporter's getters.
 */
#include "DBusMenuProperties.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

// Example: "A_&b&&c&" becomes "A___b&c". The literal '_' doubles, "&b" marks b with '_', "&&"
// gives one '&', and the trailing '&' is dropped.
QString DBusMenuLabel(const QString& text) {
    QString label;
    label.reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            if (i + 1 >= text.size()) break;  // a lone '&' at the end marks nothing
            if (text[i + 1] == u'&') {
                label += u'&';
                ++i;
            } else {
                label += u'_';
            }
        } else if (c == u'_') {
            label += QStringLiteral("__");
        } else {
            label += c;
        }
    }
    return label;
}

QVariantMap DBusMenuProperties(const QAction& action) {
    QVariantMap properties;
    // A separator carries no label, state or toggle; only "visible" can be added to its type.
    if (action.isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), DBusMenuLabel(action.text()));
        if (!action.isEnabled()) properties.insert(QStringLiteral("enabled"), false);
        if (action.isCheckable()) {
            const QActionGroup* group = action.actionGroup();
            // Exclusive and ExclusiveOptional groups give radio. A checkable action in no group,
            // or in a group whose policy is None, gives checkmark.
            const bool radio =
                group && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None;
            properties.insert(QStringLiteral("toggle-type"),
                              radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
            // A checkable entry is always sent with a toggle-state of 1 or 0, because the default
            // of -1 means no state.
            properties.insert(QStringLiteral("toggle-state"), action.isChecked() ? 1 : 0);
        }
        if (action.menu<QMenu*>())
            properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (!action.isVisible()) properties.insert(QStringLiteral("visible"), false);
    return properties;
}

QVariant DBusMenuDefault(const QString& name) {
    // The map is built once, on the first call. A name that is not in it yields an invalid
    // QVariant, which GetProperty turns into an error.
    static const QVariantMap defaults{
        {QStringLiteral("type"), QStringLiteral("standard")},
        {QStringLiteral("label"), QString()},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("visible"), true},
        {QStringLiteral("toggle-type"), QString()},
        {QStringLiteral("toggle-state"), -1},
        {QStringLiteral("children-display"), QString()},
    };
    return defaults.value(name);
}

QVariantMap DBusMenuFilter(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) return properties;
    QVariantMap wanted;
    for (const QString& name : names)
        if (const auto it = properties.find(name); it != properties.end()) wanted.insert(name, *it);
    return wanted;
}
