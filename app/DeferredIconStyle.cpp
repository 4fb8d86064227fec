/*
 * Wraps the application's style so that the two tool bar extension icons, when requested without a
 * style option, come back as an icon whose engine asks the base style only when the icon is first
 * painted, sized or queried. Every other request goes straight to QProxyStyle. The engine caches
 * the answer, and copies of the icon carry the cache with them.
 */
#include "DeferredIconStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

// Stands for a style's standard icon and asks the style for it on first use.
class CDeferredStyleIconEngine : public QIconEngine {
public:
    CDeferredStyleIconEngine(QStyle* style, QStyle::StandardPixmap which)
        : m_style(style), m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    // The copy takes over the cached icon and flag, so a copy made after first use does not ask
    // the style again.
    QIconEngine* clone() const override {
        auto* copy = new CDeferredStyleIconEngine(m_style, m_which);
        copy->m_icon = m_icon;
        copy->m_asked = m_asked;
        return copy;
    }
    // Answered without asking the style: the styles have these icons.
    bool isNull() override { return m_asked && m_icon.isNull(); }

private:
    // The style is asked at most once. QPointer reads as null once the style is deleted, and the
    // icon then stays null.
    const QIcon& Icon() {
        if (QStyle* style = m_style.data(); !m_asked && style)
            m_icon = style->standardIcon(m_which);
        m_asked = true;
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    bool m_asked = false;
    QIcon m_icon;
};

}  // namespace

CDeferredIconStyle::CDeferredIconStyle() = default;

QIcon CDeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                       const QWidget* widget) const {
    // Only option-less requests are deferred, because the engine keeps just the style and the
    // pixmap id and could not pass on an option or widget.
    if (!option &&
        (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton))
        return QIcon(new CDeferredStyleIconEngine(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}
