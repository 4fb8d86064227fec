#include "BufferDepth.h"

QString DepthText(std::uint32_t depthUs, const QString& msWord) {
    return QString::fromStdString(DepthMillisecondsText(depthUs)) + QLatin1Char(' ') + msWord;
}

QString DepthWithSamplesText(std::uint32_t depthUs, std::uint32_t samples, const QString& msWord,
                             const QString& samplesWord) {
    return QStringLiteral("%1\n%2 %3")
        .arg(DepthText(depthUs, msWord))
        .arg(samples)
        .arg(samplesWord);
}

QString DropOutText(std::uint32_t dropOuts) { return QString::number(dropOuts); }
