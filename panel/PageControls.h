// Small makers for the controls of the pages: every control the user works is found by
// its id (object name) and read out by its accessible name.
#pragma once

#include <QString>

#include "ControlIds.h"

class QPushButton;
class QWidget;

// Gives `widget` its id as object name and its accessible name; returns it.
template <typename Widget>
Widget* Named(Widget* widget, int id, const QString& accessibleName) {
    widget->setObjectName(ctl_id::ObjectName(id));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// A push button of a page. Without auto-default it leaves Enter to the page, which clicks
// whichever button has the focus.
QPushButton* MakePageButton(const QString& text, int id, const QString& accessibleName,
                            QWidget* parent);
