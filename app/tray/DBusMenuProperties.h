// How one menu entry reads on the menu interface of the session bus: its label with the
// bus's mnemonic mark, its kind, state and toggle, with the interface's defaults left out.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QAction;

// A widget label ("&Open", "Fish && Chips") as the bus writes it ("_Open",
// "Fish & Chips"): '_' marks the mnemonic there, so a literal '_' doubles.
QString DBusMenuLabel(const QString& text);

// The entry's properties: "type" (separators), "label", "enabled", "visible",
// "toggle-type" and "toggle-state", "children-display" (submenus). A property at the
// interface's default is left out, as hosts expect.
QVariantMap DBusMenuProperties(const QAction& action);

// The default a host assumes for a property that an item leaves out; invalid for a name
// the interface does not know.
QVariant DBusMenuDefault(const QString& name);

// `properties` cut to `names`; all of them when `names` is empty.
QVariantMap DBusMenuFilter(const QVariantMap& properties, const QStringList& names);
