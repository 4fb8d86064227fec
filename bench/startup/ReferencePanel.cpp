// The references for start-up and memory: a Qt 6 Widgets main window with a tree, a
// status bar and a tray icon, and nothing else.
//   zel-bench-refpanel          resized to the panel's size, the style's computer icon
//   zel-bench-refpanel --bare   default size, a plain pixmap icon: the barest such window
#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <cstring>

int main(int argc, char* argv[]) {
    const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    QApplication app(argc, argv);
    QMainWindow window;
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    for (const char* entry : {"Devices", "Input Channels", "Output Channels", "Synchronisation",
                              "Settings"})
        new QTreeWidgetItem(tree, QStringList{entry});
    window.setCentralWidget(tree);
    window.statusBar()->showMessage("Ready");
    window.setWindowTitle("Reference");
    QIcon icon;
    if (bare) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkBlue);
        icon = QIcon(pixmap);
    } else {
        window.resize(675, 430);
        icon = app.style()->standardIcon(QStyle::SP_ComputerIcon);
    }
    QSystemTrayIcon tray(icon);
    tray.show();
    window.show();
    return app.exec();
}
