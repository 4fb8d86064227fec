// What the window says about its link to the driver: nothing while devices are there,
// otherwise why the lists are empty and, without a driver, how to start one.
#pragma once

#include <QString>

enum class DriverLinkState {
    Connected,   // the driver answers and lists devices
    NoDevices,   // the driver answers, no interface is plugged in
    Absent,      // no driver to connect to, or it went away
    Unanswered,  // connected, but the driver stopped answering
};

// The notice for `state`; empty while devices are connected. `startCommand` is how a
// user starts the driver on this system, empty where the system starts it itself.
QString DriverNoticeText(DriverLinkState state, const QString& startCommand);
