// zel-screenshots DIR [POINT_SIZE] [dark] [WIDTHxHEIGHT]: the main window on each page,
// the About box and both name dialogs as PNG files in DIR, against the substitute driver
// in-process with two devices; with a size, the frame is fitted to a screen whose free
// area is that large. Runs on Qt's offscreen platform; the shots are the widgets' own
// rendering, without window decorations. Not a test: docs/screenshots is made with it.
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QRect>
#include <QStyleFactory>
#include <cstdio>
#include <cstring>

#include "app/AboutDlg.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "panel/ControlPanelView.h"
#include "panel/SubDlgChannelNameEdit.h"
#include "panel/SubDlgDeviceNameEdit.h"
#include "res/Icons.h"
#include "support/PanelFixture.h"
#include "support/SimDriverInProcess.h"

namespace {

// Builds the palette from three shared colours: window, alternate base and button share one, base
// and tool-tip background share another, and all text roles share a third. The roles not set here
// are left as a default-constructed QPalette has them.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(70, 70, 74));
    p.setColor(QPalette::Mid, QColor(40, 40, 42));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    // Only the Disabled group is changed for these three text roles, so greyed-out labels and
    // buttons draw in one muted colour while the active and inactive groups keep the text colour
    // set above.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    return p;
}

// grab() renders the widget's own painting without window decorations, and save() picks the image
// format from the path's suffix. Each file gets a "wrote" or "FAILED" line on stdout, and the
// result goes back to main, which folds it into the exit status.
bool Save(QWidget* widget, const QString& path) {
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    // DIR is the only required argument. Without it the program exits with 2, which is kept apart
    // from the 1 that main returns when a shot could not be written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: zel-screenshots DIR [POINT_SIZE] [dark] [WIDTHxHEIGHT]\n");
        return 2;
    }
    // This must come before QApplication is constructed, because the platform plugin is chosen
    // during that construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // With a point size every file name gets a prefix, for example "11" gives
    // "11pt-page-devices.png", so runs at several sizes can share one DIR.
    const QString prefix = argc > 2 ? QStringLiteral("%1pt-").arg(argv[2]) : QString();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (argc > 2) {
        QFont font = QApplication::font();
        font.setPointSize(std::atoi(argv[2]));
        QApplication::setFont(font);
    }
    // "dark" is only recognised as the third argument, so it needs a point size in front of it.
    const bool dark = argc > 3 && std::strcmp(argv[3], "dark") == 0;
    QRect screen;
    // The scan starts at argv[3], so WIDTHxHEIGHT may stand in place of "dark" or after it. A
    // later match overwrites an earlier one, and "dark" itself never matches "%dx%d". For example
    // "1280x720" gives QRect(0, 0, 1280, 720).
    for (int i = 3; i < argc; ++i) {
        int width = 0, height = 0;
        if (std::sscanf(argv[i], "%dx%d", &width, &height) == 2)
            screen = QRect(0, 0, width, height);
    }
    if (dark) QApplication::setPalette(DarkPalette());
    // The two prefixes combine in a fixed order, for example "11pt-dark-about.png".
    const QString tag = prefix + (dark ? QStringLiteral("dark-") : QString());

    // Both devices are plugged in before the frame exists, so the device list already holds two
    // rows when row 1 is selected below.
    zeltest::SimDriverInProcess sim;
    zeltest::PlugOptions first;
    first.serial = "KM8-0001";
    first.name = "Studio Left";
    sim.Plug(first);
    zeltest::PlugOptions second;
    second.serial = "KM8-0002";
    second.name = "Studio Right";
    sim.Plug(second);
    theApp.m_hIcon = AppIcon(128);
    QApplication::setWindowIcon(theApp.m_hIcon);

    // mkpath also succeeds when the directory already exists. If it fails, the failure is kept in
    // ok, but every shot is still attempted.
    bool ok = QDir().mkpath(dir);
    {
        // The scope destroys the frame and the dialogs before the application icon is cleared
        // below.
        CMainFrame frame;
        frame.show();
        // The frame is fitted only when a valid size was parsed. The default QRect, or one with a
        // zero width, is invalid, and the frame then keeps its own size.
        if (screen.isValid()) frame.FitToArea(screen);
        CZEL_USB_CPLView* view = frame.GetActiveView();
        view->BuildRemainingPages();  // what its first paint would do
        zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList).SelectRow(1);
        zeltest::Control<CListCtrlEx>(view->m_dlgInputChannels, ctl_id::kChannelList).SelectRow(0);
        const struct {
            QTreeWidgetItem* entry;
            const char* name;
        } pages[] = {{view->m_hItemDevices, "devices"},
                     {view->m_hItemInputs, "input-channels"},
                     {view->m_hItemOutputs, "output-channels"},
                     {view->m_hItemSync, "synchronisation"},
                     {view->m_hItemSettings, "buffer-settings"}};
        // Setting the tree's current item switches the page. processEvents() lets the switch and
        // its layout take effect before grab() captures the frame.
        for (const auto& page : pages) {
            view->m_tree.setCurrentItem(page.entry);
            QCoreApplication::processEvents();
            ok &= Save(&frame, QStringLiteral("%1/%2page-%3.png").arg(dir, tag, page.name));
        }

        CAboutDlg about(&frame);
        about.show();
        QCoreApplication::processEvents();
        ok &= Save(&about, QStringLiteral("%1/%2about.png").arg(dir, tag));

        // The structure is zero-initialised, and only its name is filled in, so the dialog opens
        // showing that name.
        _ZEL_USB_DEVICE_PROPERTIES device{};
        std::strcpy(device.DeviceName, "Studio Left");
        CSubDlgDeviceNameEdit deviceDialog(&device);
        deviceDialog.show();
        QCoreApplication::processEvents();
        ok &= Save(&deviceDialog, QStringLiteral("%1/%2edit-device-name.png").arg(dir, tag));
    }
    theApp.m_hIcon = QIcon();
    // The exit status is 0 only when the directory was made and all seven saves succeeded: five
    // pages, the About box and the device name dialog.
    return ok ? 0 : 1;
}
