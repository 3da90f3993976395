#pragma once
// A reduced curve that keeps its last drawing as a picture: a curve that changes less often
// than the plot is redrawn (an overlay; a trace while cursors are dragged) is then drawn once
// and copied onto the canvas at every later redraw, however costly its pen is to stroke (a
// dotted pen wider than one pixel goes through Qt's dash stroker and a path fill for every
// piece of the line).
//
// The picture is remade whenever anything it shows could differ: the curve's data, pen, brush,
// symbol, style or any other of its attributes (every change Qwt announces with itemChanged),
// the canvas rectangle, the scale maps, the range of points, the render hints and the pixel
// ratio. It is only used where copying it gives the same pixels as drawing: on a raster device,
// painted over (not combined otherwise), fully opaque, moved by whole device pixels only, with
// linear scales and clipped polygons. Everywhere else (a printer, an SVG or PDF file, a scaled
// painter) the curve is drawn as a reduced curve, so that printed output keeps its vectors.
//
// When its picture must be drawn again while the plot draws its canvas, the pictures of the
// other curves of this class on the plot that this redraw will need afresh (new data for all
// of them, a zoom) are drawn at the same time, each in a thread of its own: a picture is an
// image of its own, and drawing one reads only its own curve. Curves with symbols are left to
// the GUI thread (symbols are drawn through pixmaps).
#include "plot/ReducedPlotCurve.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <memory>

class CachedPlotCurve : public ReducedPlotCurve
{
public:
    // Beyond the canvas rectangle the picture keeps this many pixels more than the pen's
    // width and the symbol's size, so that line ends and symbols at the edges are kept whole.
    static constexpr int kLayerMargin = 2;
    static constexpr int kBytesPerPixel = 4;  // the picture is premultiplied ARGB

    explicit CachedPlotCurve(const QString& title = QString());

    // Switched off, the curve is drawn at every redraw like a reduced curve (for comparisons).
    void SetCachingEnabled(bool on);
    bool IsCachingEnabled() const { return m_cachingEnabled; }
    // How many times the picture was drawn since the curve was made.
    int LayerPaints() const { return m_layerPaints; }

    void itemChanged() override;
    void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                    const QRectF& canvasRect, int from, int to) const override;

private:
    // What a picture was drawn for: an equal key gives the same picture for the same curve.
    struct LayerKey {
        QRect area;    // logical pixels of the painter's coordinates that the picture covers
        QRect bounds;  // the largest area on this canvas
        qreal pixelRatio = 1.0;
        QRectF canvasRect;
        ScaleMapsKey maps;
        int from = 0;
        int to = -1;
        int renderHints = 0;
        QPen pen;
        bool operator==(const LayerKey& other) const;
    };

    // The key for drawing with painter (its render hints replaced by hints); false when a
    // copied picture could differ from drawing.
    bool LayerKeyFor(const QPainter* painter, QPainter::RenderHints hints, const QwtScaleMap& xMap,
                     const QwtScaleMap& yMap, const QRectF& canvasRect, int from, int to,
                     LayerKey& key) const;
    // The part of the canvas (whole pixels) that the curve's points fall on, or the whole
    // canvas where its drawing can reach beyond them; without pen or symbol margins.
    QRect PaintedArea(const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                      const QRectF& canvasRect) const;
    void PaintLayer(const QwtScaleMap& xMap, const QwtScaleMap& yMap, const LayerKey& key) const;
    // Draws this curve's picture for key, and beside it those of the plot's other cached
    // curves that are out of date for this redraw.
    void PaintStaleLayers(const QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                          const QRectF& canvasRect, const LayerKey& key) const;

    bool m_cachingEnabled = true;
    // The picture and what it was drawn for; drawing is const in Qwt, hence mutable.
    mutable bool m_layerValid = false;
    mutable LayerKey m_layerKey;
    mutable QImage m_layer;  // drawn into m_layerPixels
    mutable std::unique_ptr<uchar[]> m_layerPixels;
    mutable size_t m_layerCapacity = 0;  // bytes at m_layerPixels
    mutable int m_layerPaints = 0;
};
