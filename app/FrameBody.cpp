#include "FrameBody.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

CFrameBody::CFrameBody(QWidget* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_notice(new QLabel(this)), m_scroller(new QScrollArea(this)) {
    setObjectName(QStringLiteral("frameBody"));
    m_notice->setObjectName(QStringLiteral("driverNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the command can be copied
    m_notice->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    m_notice->setMargin(m_notice->fontMetrics().height() / 3);
    // Read out when it appears; it is a status, not a control.
    m_notice->setAccessibleDescription(tr("Driver status"));
    m_notice->hide();

    m_scroller->setObjectName(QStringLiteral("viewScroller"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(false);
    // Not a stop of its own on Tab: the keyboard goes from the tree to the page's
    // controls, and the area scrolls the focused one into view.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    m_scroller->setWidget(view);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_notice);
    layout->addWidget(m_scroller, 1);
}

void CFrameBody::SetNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

QSize CFrameBody::FullSize() const {
    QSize size = m_view->size();
    if (!m_notice->isHidden()) size.rheight() += m_notice->heightForWidth(size.width());
    return size;
}

QSize CFrameBody::WithScrollBars(QSize size) const {
    const QSize full = FullSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroller);
    QSize result = size;
    if (size.width() < full.width()) result.rheight() += bar;
    if (size.height() < full.height()) result.rwidth() += bar;
    return result;
}
