// A settings page: a modeless child the view creates once, shows, hides and reloads.
// Enter and Escape inside a page neither close nor hide it. A page knows no other page:
// what others must do after its changes it says through its signals, which the view
// connects.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "driver/Drv.h"

class CDialogPage : public QWidget {
    Q_OBJECT
public:
    // The page's own template size, in dialog units.
    static constexpr QSize kTemplateSize{350, 238};

    // `drv` is the driver connection and model the page reads and changes.
    explicit CDialogPage(unsigned templateId, CDrv& drv = theDrv, QWidget* parent = nullptr);

    // LoadPage, then BuildPage: the page with its controls, filled. Returns false when
    // the page was loaded already.
    bool CreatePage(QWidget* parent);
    // Makes the page a hidden child of `parent` and reads its data (the requests its
    // controls show) into the page's own state; no controls yet. Returns false when the
    // page was loaded already.
    bool LoadPage(QWidget* parent);
    // Builds the controls of a loaded page and fills them from the page's state, at its
    // template size in its font (grown where its controls need more); no request.
    // Returns false when the page was built already or is not loaded.
    bool BuildPage();
    bool IsCreated() const { return m_loaded; }
    bool IsBuilt() const { return m_built; }
    // The template size in pixels for the page's font, or the room its controls need
    // where that is more.
    QSize TemplatePixelSize() const;

    // Re-reads the page's data through the driver and refills its controls, once they
    // are built.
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
    // The model's current sampling rate changed on this page (read or accepted by the
    // driver); pages that count samples count them again.
    void SampleRateChanged(std::uint32_t rate);

protected:
    CDrv& Drv() const { return m_drv; }
    // The owner of the page's modal dialogs: the main window around the view, which
    // outlives every modal loop; none without one, as a bare view may go meanwhile.
    QWidget* DialogOwner() const;

    // The requests the page makes when it is loaded, into its own state.
    virtual void OnLoadData() {}
    // Makes the controls and fills them from the state OnLoadData left.
    virtual void OnBuildControls() {}

    // Enter clicks the page's focused push button, as in a dialog; otherwise Enter and
    // Escape do nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    CDrv& m_drv;
    bool m_loaded = false;
    bool m_built = false;
};
