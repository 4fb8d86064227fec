// The tray icon as an item on the session bus, for desktops whose tray host takes its
// items from there rather than embedding an icon window. Where the platform has no such
// bus, or no session bus is running, there is none and the shell's own icon serves.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QMenu;

class CBusTray {
public:
    // What the host reports: a left click, a middle click, a request for the menu.
    enum class Click { Primary, Secondary, Context };

    struct Content {
        QString id;     // short and stable: the program's name
        QString title;  // the product's name, as hosts list the item
        QIcon icon;
        QString tip;
        QMenu* menu = nullptr;  // exported as it changes; not owned
    };
    struct Callbacks {
        std::function<void(Click)> clicked;
        // A tray host began (true) or stopped (false) showing the item: the desktop's item
        // watcher came, went or was replaced, or a host registered with it or left.
        std::function<void(bool)> activeChanged;
    };

    virtual ~CBusTray() = default;

    // Whether a tray host on the bus shows the item now.
    virtual bool Active() const = 0;

    // The item, offered to the desktop's watcher now (waiting a moment for its answer) and
    // again whenever a watcher appears; null without a session bus.
    static std::unique_ptr<CBusTray> Create(const Content& content, Callbacks callbacks);
};
