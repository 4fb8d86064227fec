/*
 * Builds the frame's menu bar and the tray menu from tables of text and command id. Each action
 * gets its text translated in the "Menu" context, its command number as object name and its prompt
 * as status tip. A triggered connection then calls the handler with that id.
 */
#include "FrameMenus.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "panel/ControlIds.h"
#include "res/StringTable.h"

namespace {

struct MenuItem {
    const char* text;
    unsigned command;
};

void AddItems(QMenu* menu, std::initializer_list<MenuItem> items, const CommandHandler& onCommand) {
    for (const MenuItem& item : items) {
        // The texts are only marked by QT_TRANSLATE_NOOP at the call sites, so they are translated
        // here, in the same "Menu" context.
        QAction* action = menu->addAction(QCoreApplication::translate("Menu", item.text));
        action->setObjectName(QString::number(item.command));
        action->setStatusTip(CommandPrompt(item.command));
        const unsigned command = item.command;
        // The menu is the context object, so the connection ends with the menu; the lambda holds
        // its own copies of the handler and the id.
        QObject::connect(action, &QAction::triggered, menu,
                         [onCommand, command] { onCommand(command); });
    }
}

}  // namespace

QString CommandPrompt(unsigned command) {
    const QString text = LoadStringId(command);
    // Without a line break indexOf gives -1 and left(-1) returns the whole text; with
    // "Quits\nQuit" the prompt is "Quits".
    return text.left(text.indexOf(QLatin1Char('\n')));
}

void BuildMainMenu(QMenuBar* bar, const CommandHandler& onCommand) {
    bar->setObjectName(QString::number(ids::IDR_MAINFRAME));
    QMenu* file = bar->addMenu(QCoreApplication::translate("Menu", "&File"));
    file->setObjectName("File");
    AddItems(file,
             {{QT_TRANSLATE_NOOP("Menu", "&Close"), ids::ID_HIDE_WINDOW},
              {QT_TRANSLATE_NOOP("Menu", "&Quit"), ids::ID_APP_EXIT}},
             onCommand);
    QMenu* info = bar->addMenu(QCoreApplication::translate("Menu", "&Info"));
    info->setObjectName("Info");
    AddItems(info, {{QT_TRANSLATE_NOOP("Menu", "&About Control Panel..."), ids::ID_APP_ABOUT}},
             onCommand);
}

QMenu* CreateTrayMenu(QWidget* parent, const CommandHandler& onCommand) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(ctl_id::ObjectName(ctl_id::kTrayMenu));
    AddItems(menu,
             {{QT_TRANSLATE_NOOP("Menu", "&Open"), ids::ID_TRAY_OPEN},
              {QT_TRANSLATE_NOOP("Menu", "&Quit"), ids::ID_TRAY_QUIT}},
             onCommand);
    return menu;
}
