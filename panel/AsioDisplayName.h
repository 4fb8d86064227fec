// The name under which ASIO hosts show a channel, on the texts the channels page shows;
// the rule itself is driver/AsioName.h, shared with zel-usb-ctl.
#pragma once

#include <QString>

#include "driver/AsioName.h"

// Longest a display name may be, in characters.
constexpr int kAsioDisplayNameLength = static_cast<int>(kAsioDisplayNameCharacters);

// The first `count` characters of `text` (Unicode code points, so a character outside the
// basic plane is kept or dropped whole, never split into half a surrogate pair).
QString LeftCharacters(const QString& text, int count);

QString ComposeAsioDisplayName(const QString& deviceName, const QString& channelName,
                               bool includeDeviceName);
