/*
 * Turns the driver link state into the notice text shown to the user, translated in the
 * "DriverNotice" context. A connected driver gets no text. The absent and unanswered states
 * mention the start command, inserted through %1, only when one is given.
 */
#include "DriverNotice.h"

#include <QCoreApplication>

QString DriverNoticeText(DriverLinkState state, const QString& startCommand) {
    switch (state) {
        case DriverLinkState::Connected:
            return {};
        case DriverLinkState::NoDevices:
            return QCoreApplication::translate("DriverNotice",
                                               "The driver runs, but no interface is connected.");
        case DriverLinkState::Absent:
            // An empty command gives the text that points to the installation instead.
            if (startCommand.isEmpty())
                return QCoreApplication::translate(
                    "DriverNotice",
                    "No driver is running, so there is nothing to show. Check that the "
                    "interface's driver is installed.");
            return QCoreApplication::translate(
                       "DriverNotice",
                       "No driver is running, so there is nothing to show. Start it with "
                       "\"%1\"; the panel finds it by itself.")
                .arg(startCommand);
        case DriverLinkState::Unanswered:
            if (startCommand.isEmpty())
                return QCoreApplication::translate(
                    "DriverNotice", "The driver does not answer. The panel waits for it.");
            return QCoreApplication::translate(
                       "DriverNotice",
                       "The driver does not answer. The panel waits for it; if it does not "
                       "recover, start it again with \"%1\".")
                .arg(startCommand);
    }
    // Reached only for a value outside the enum's named cases, which also gets no text.
    return {};
}
