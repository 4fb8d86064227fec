// A settings page: a modeless child the view creates once, shows, hides and reloads.
// Enter and Escape inside a page neither close nor hide it. A page knows no other page:
// what others must do after its changes it says through its signals, which the view
// connects.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include "driver/Drv.h"

class CDialogPage : public QWidget {
    Q_OBJECT
public:
    // The page's own template size, in dialog units.
    static constexpr QSize kTemplateSize{350, 238};

    // `drv` is the driver connection and model the page reads and changes.
    explicit CDialogPage(unsigned templateId, CDrv& drv = theDrv, QWidget* parent = nullptr);

    // Makes the page a hidden child of `parent` at its template size in its font (grown
    // where its controls need more); OnInitDialog runs during this call. Returns false
    // when the page was created already.
    bool CreatePage(QWidget* parent);
    bool IsCreated() const { return m_created; }
    // The template size in pixels for the page's font, or the room its controls need
    // where that is more.
    QSize TemplatePixelSize() const;

    // Re-reads the page's data through the driver and refills its controls.
    virtual void Reload() = 0;

signals:
    // Device names or their order changed: the channel pages show them and must read
    // their channels again.
    void ChannelPagesNeedReload();
    // The include-device-name setting was switched on this page; the other channel page
    // shows the same setting.
    void IncludeDeviceNameChanged(bool include);
    // A text for one of the frame's status panes (1: the device count).
    void PaneTextChanged(int pane, const QString& text);

protected:
    CDrv& Drv() const { return m_drv; }
    // The owner of the page's modal dialogs: the main window around the view, which
    // outlives every modal loop; none without one, as a bare view may go meanwhile.
    QWidget* DialogOwner() const;

    // Builds the controls and loads the page's data.
    virtual void OnInitDialog() {}

    // Enter clicks the page's focused push button, as in a dialog; otherwise Enter and
    // Escape do nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    CDrv& m_drv;
    bool m_created = false;
};
