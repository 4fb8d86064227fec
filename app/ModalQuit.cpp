#include "ModalQuit.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QWidget>

bool InsideModalLoop() {
    return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget();
}

void CloseModalWindowsAndEndLoops() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isModal()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }
    QCoreApplication::exit(0);
}

void EndMainLoop() {
    // exit() rather than quit(): quit() would first ask every window to close, and the
    // frame refuses. Without a running loop exit() would leave the next loop to return at
    // once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}
