// Turns the termination signals (SIGTERM, SIGINT) into a Qt signal on the user-interface
// thread, so that a session ending or a Ctrl+C quits the panel the way "-exit" does. On
// systems without them it never fires.
#pragma once

#include <QObject>

class CHandleNotifier;

class CQuitSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on for the rest of the process: a signal that comes
    // before an object exists is kept, and the first object reports it. Called first
    // thing in main, so that nothing slow comes before it.
    static void CatchForProcess();

    // Catches the signals while the object lives (for the whole process after
    // CatchForProcess); one object at a time.
    explicit CQuitSignals(QObject* parent = nullptr);
    ~CQuitSignals() override;

signals:
    void QuitRequested();

private:
    void OnReadable();

    CHandleNotifier* m_notifier = nullptr;
};
