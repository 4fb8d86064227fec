/*
 * An icon engine that serves the fixed renderings, bare RGBA pixels or PNG, at exactly their sizes
 * and falls back to the SVG, or to the renderings scaled, for any other size. Each size is read
 * from its file only on its first request, and its pixmaps are gathered into one QIcon, so sizes
 * never asked for cost nothing. SourceFor chooses that QIcon or the SVG icon, which it loads only
 * once; paint, pixmap and actualSize all go through it.
 */
#include "RenderedIconEngine.h"

#include <QFile>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

CRenderedIconEngine::CRenderedIconEngine(QList<Rendering> renderings, QString svgPath)
    : m_renderings(std::move(renderings)), m_svgPath(std::move(svgPath)) {}

bool CRenderedIconEngine::HasRendering(const QSize& size) const {
    return std::any_of(m_renderings.begin(), m_renderings.end(),
                       [&size](const Rendering& rendering) { return rendering.first == size; });
}

void CRenderedIconEngine::Read(const QSize& size) {
    // The size is marked before reading, so a file that fails to load is not tried again.
    if (m_read.contains(size)) return;
    m_read.append(size);
    for (const Rendering& rendering : m_renderings) {
        if (rendering.first != size) continue;
        const QImage image = rendering.second.endsWith(QLatin1String(".rgba"))
                                 ? ReadPixels(rendering.second, size)
                                 : ReadPng(rendering.second);
        if (!image.isNull()) m_pixmaps.addPixmap(QPixmap::fromImage(image));
    }
}

QImage CRenderedIconEngine::ReadPng(const QString& path) {
    // Named as PNG and nothing else: a reader left to detect the format asks every image
    // format plugin installed, loading each of them.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage CRenderedIconEngine::ReadPixels(const QString& path, const QSize& size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    const QByteArray pixels = file.readAll();
    // Four bytes per pixel: a 16×16 rendering must be exactly 16*4*16 = 1024 bytes.
    const qsizetype rowBytes = qsizetype(size.width()) * 4;
    // A file of another size is not this rendering: drawn from the others instead.
    if (pixels.size() != rowBytes * size.height()) return QImage();
    // A copy: the image outlives the bytes read.
    return QImage(reinterpret_cast<const uchar*>(pixels.constData()), size.width(), size.height(),
                  rowBytes, QImage::Format_RGBA8888)
        .copy();
}

void CRenderedIconEngine::ReadAll() {
    for (const Rendering& rendering : m_renderings) Read(rendering.first);
}

QIcon& CRenderedIconEngine::SourceFor(const QSize& size) {
    if (HasRendering(size)) {
        Read(size);
        return m_pixmaps;
    }
    if (m_svgPath.isEmpty()) {
        ReadAll();  // the nearest rendering is scaled
        return m_pixmaps;
    }
    if (m_svg.isNull()) m_svg = QIcon(m_svgPath);
    return m_svg;
}

void CRenderedIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                                QIcon::State state) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The device pixel ratio turns the logical size into pixels: a 16×16 rect at ratio 2 asks for
    // the 32×32 rendering.
    SourceFor(rect.size() * ratio).paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize CRenderedIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    // Asked often (item views size their rows by it): answered without reading anything
    // where possible. The pictures are square.
    if (HasRendering(size)) return size;
    if (!m_svgPath.isEmpty()) {
        // The SVG scales to any square: 40×30 gives 30×30.
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }
    // Only without an SVG does this read every rendering.
    return SourceFor(size).actualSize(size, mode, state);
}

QPixmap CRenderedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    // Ratio 1.0, so the pixmap has the requested size in pixels, with no scaling by a screen's
    // ratio.
    return SourceFor(size).pixmap(size, 1.0, mode, state);
}

QList<QSize> CRenderedIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    QList<QSize> sizes;
    // Only the normal, off form lists sizes; other modes and states report none.
    if (mode == QIcon::Normal && state == QIcon::Off)
        for (const Rendering& rendering : m_renderings) sizes.append(rendering.first);
    return sizes;
}

QString CRenderedIconEngine::key() const { return QStringLiteral("zel-rendered"); }

QIconEngine* CRenderedIconEngine::clone() const {
    auto* copy = new CRenderedIconEngine(m_renderings, m_svgPath);
    // The copy keeps what was already read, so it does not read the files again.
    copy->m_read = m_read;
    copy->m_pixmaps = m_pixmaps;
    copy->m_svg = m_svg;
    return copy;
}

bool CRenderedIconEngine::isNull() { return m_renderings.isEmpty() && m_svgPath.isEmpty(); }
