// The application's style, but the tool bar extension icons (which every menu bar makes
// for its overflow button, hidden unless the menus do not fit) are read from the style
// only when first drawn. Reading them at once reads a PNG through an image reader left
// to detect its format, which loads every image format plugin installed: a price paid
// at every start for a button that is hardly ever shown.
#pragma once

#include <QProxyStyle>

class CDeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style the application would use without it (honouring -style).
    CDeferredIconStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
