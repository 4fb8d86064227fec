/*
 * Turns the shared buffer arithmetic's texts into the page's strings, in the decimal style of the
 * current Qt locale.
 */
#include "BufferDepth.h"

#include <QLocale>

QString LocalDecimal(const std::string& text) {
    // Every point is replaced, so "1.25" becomes "1,25" under a German locale.
    return QString::fromStdString(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString DepthText(std::uint32_t depthUs, const QString& msWord) {
    return LocalDecimal(DepthMillisecondsText(depthUs)) + QLatin1Char(' ') + msWord;
}

QString DepthWithSamplesText(std::uint32_t depthUs, std::uint32_t samples, const QString& msWord,
                             const QString& samplesWord) {
    return QStringLiteral("%1\n%2 %3")
        .arg(DepthText(depthUs, msWord))
        .arg(samples)
        .arg(samplesWord);
}

QString DropOutText(std::uint32_t dropOuts) { return QString::number(dropOuts); }
