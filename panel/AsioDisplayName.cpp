/*
 * Bridges the channels page's QStrings to the UTF-8 rules in driver/AsioName.h by converting to
 * UTF-8, applying the shared rule to the bytes, and converting the result back.
 */
#include "AsioDisplayName.h"

#include <QByteArray>
#include <algorithm>

namespace {

// The view borrows the array's storage, so each caller keeps its QByteArray alive as a local while
// the view is in use.
std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

QString LeftCharacters(const QString& text, int count) {
    const QByteArray bytes = text.toUtf8();
    const std::string_view kept =
        LeftCodePoints(View(bytes), static_cast<std::size_t>(std::max(count, 0)));
    return QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
}

QString ComposeAsioDisplayName(const QString& deviceName, const QString& channelName,
                               bool includeDeviceName) {
    const QByteArray device = deviceName.toUtf8();
    const QByteArray channel = channelName.toUtf8();
    return QString::fromStdString(
        AsioDisplayNameUtf8(View(device), View(channel), includeDeviceName));
}
