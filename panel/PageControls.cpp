/*
 * Builds a page push button with its id, its accessible name and auto-default off.
 */
#include "PageControls.h"

#include <QPushButton>

QPushButton* MakePageButton(const QString& text, int id, const QString& accessibleName,
                            QWidget* parent) {
    auto* button = Named(new QPushButton(text, parent), id, accessibleName);
    button->setAutoDefault(false);
    return button;
}
