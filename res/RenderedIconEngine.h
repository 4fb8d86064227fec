// An icon drawn from its renderings where one has the size asked for, and from its SVG
// only for other sizes: starting the panel then loads no SVG renderer and no image format
// plugin. Renderings are read when first drawn: PNG files, or ".rgba" files of bare
// pixels (four bytes R G B A each, row by row, alpha not premultiplied) that need no
// decoder at all.
#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <utility>

class CRenderedIconEngine : public QIconEngine {
public:
    using Rendering = std::pair<QSize, QString>;  // a rendering's resource and its size
    // `svgPath` may be empty: the build carries no SVG, the renderings scale instead.
    CRenderedIconEngine(QList<Rendering> renderings, QString svgPath);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool isNull() override;

    // Whether the SVG has been loaded (tests: the renderings' own sizes never need it).
    bool SvgLoaded() const { return !m_svg.isNull(); }

private:
    // The icon that draws `size` device pixels best, with what it needs read.
    QIcon& SourceFor(const QSize& size);
    bool HasRendering(const QSize& size) const;
    void Read(const QSize& size);
    static QImage ReadPng(const QString& path);
    static QImage ReadPixels(const QString& path, const QSize& size);
    void ReadAll();

    QList<Rendering> m_renderings;
    QList<QSize> m_read;  // sizes whose rendering has been read (or failed to)
    QIcon m_pixmaps;      // the renderings read so far; makes the other modes' pixmaps
    QString m_svgPath;
    QIcon m_svg;  // made on the first size without a rendering
};
