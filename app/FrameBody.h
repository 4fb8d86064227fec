// What the frame holds under its menu bar: a notice about the driver link, shown only
// while there is something to say, above the control panel view. The view keeps its
// fixed size; on a screen too small for it the view scrolls.
#pragma once

#include <QSize>
#include <QWidget>

class QLabel;
class QScrollArea;

class CFrameBody : public QWidget {
    Q_OBJECT
public:
    CFrameBody(QWidget* view, QWidget* parent);

    // Shows `text` above the view; an empty text hides the notice.
    void SetNotice(const QString& text);
    QLabel* Notice() const { return m_notice; }
    QScrollArea* Scroller() const { return m_scroller; }

    // The size that shows the whole view and the notice without scroll bars.
    QSize FullSize() const;
    // Room for scroll bars in the other direction, for a body cut to `size`.
    QSize WithScrollBars(QSize size) const;

private:
    QWidget* m_view;
    QLabel* m_notice;
    QScrollArea* m_scroller;
};
