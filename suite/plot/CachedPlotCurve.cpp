/*
 * Draws a curve through a stored picture: drawSeries builds a key of what the picture depends on,
 * has it repainted when the key differs from the stored one, and copies it to the painter. Where
 * no key can be made, drawing goes straight to the base class. A repaint during a canvas draw also
 * refreshes other outdated curves of the plot on worker threads, so their own drawSeries calls
 * then find a matching key. Each worker writes the mutable layer members of its own curve only,
 * and all are waited for before the first copy.
 */
#include "plot/CachedPlotCurve.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <system_error>
#include <vector>
#include <qwt_plot.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

namespace {

// The tolerance absorbs rounding in the scaling: at ratio 1.25 a coordinate of 12 gives 15 and
// passes, while 10 gives 12.5 and fails.
bool IsWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

// Compares exactly, and a map with a transformation never matches, not even itself, since only
// linear maps can be cached.
bool SameMap(const QwtScaleMap& a, const QwtScaleMap& b)
{
    return a.s1() == b.s1() && a.s2() == b.s2() && a.p1() == b.p1() && a.p2() == b.p2() &&
           a.transformation() == nullptr && b.transformation() == nullptr;
}

}  // namespace

bool CachedPlotCurve::LayerKey::operator==(const LayerKey& other) const
{
    return area == other.area && bounds == other.bounds && pixelRatio == other.pixelRatio &&
           canvasRect == other.canvasRect && maps == other.maps && from == other.from &&
           to == other.to && renderHints == other.renderHints && pen == other.pen;
}

CachedPlotCurve::CachedPlotCurve(const QString& title) : ReducedPlotCurve(title) {}

void CachedPlotCurve::SetCachingEnabled(bool on)
{
    m_cachingEnabled = on;
    // Switching either way drops the picture, so caching starts with a fresh one when it is turned
    // on again.
    m_layerValid = false;
    if (!on) {
        // The image only borrows the pixel buffer, so it is let go before the buffer is freed.
        m_layer = QImage();
        m_layerPixels.reset();
        m_layerCapacity = 0;
    }
}

void CachedPlotCurve::itemChanged()
{
    // Only the flag is cleared; the buffer stays, ready for the next picture.
    m_layerValid = false;
    ReducedPlotCurve::itemChanged();
}

// Fills key step by step, so its contents count only when the result is true. The tests need an
// active painter, which the caller checks for null beforehand.
bool CachedPlotCurve::LayerKeyFor(const QPainter* painter, QPainter::RenderHints hints,
                                  const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                  const QRectF& canvasRect, int from, int to, LayerKey& key) const
{
    const QPaintEngine* engine = painter->paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter->opacity() != 1.0)
        return false;
    if (xMap.transformation() != nullptr || yMap.transformation() != nullptr) return false;
    // Lines and symbols stay within the margin of the canvas only when clipped to it.
    if (!testPaintAttribute(QwtPlotCurve::ClipPolygons)) return false;

    const qreal ratio = painter->device()->devicePixelRatioF();
    const QTransform device = painter->deviceTransform();
    // Moves pass, as does a scale equal to the pixel ratio; rotation, shear, mirroring or further
    // zoom would need resampling.
    if (device.type() > QTransform::TxScale || device.m11() != ratio || device.m22() != ratio)
        return false;

    // A pen 1.5 wide gives 2 + 2 = 4 pixels; a symbol of 7 by 9 adds its longer side, making 13.
    int margin = kLayerMargin + static_cast<int>(std::ceil(pen().widthF()));
    if (const QwtSymbol* dots = symbol()) {
        const QSizeF size = dots->boundingRect().size();
        margin += static_cast<int>(std::ceil(std::max(size.width(), size.height())));
    }
    key.bounds = canvasRect.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    key.area = PaintedArea(xMap, yMap, canvasRect).adjusted(-margin, -margin, margin, margin);
    // The picture lands on whole device pixels, or copying it would shift what it shows.
    const QPointF corner = device.map(QPointF(key.area.topLeft()));
    // With ratio 1.25 a width of 400 makes 500 device pixels, but 401 makes 501.25 and the curve
    // is drawn directly.
    if (!IsWhole(corner.x()) || !IsWhole(corner.y()) || !IsWhole(key.area.width() * ratio) ||
        !IsWhole(key.area.height() * ratio))
        return false;

    key.pixelRatio = ratio;
    key.canvasRect = canvasRect;
    key.maps = ScaleMapsKey::Of(xMap, yMap);
    key.from = from;
    key.to = to;
    key.renderHints = static_cast<int>(hints);
    key.pen = pen();
    return true;
}

QRect CachedPlotCurve::PaintedArea(const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                   const QRectF& canvasRect) const
{
    const QRect canvas = canvasRect.toAlignedRect();
    // Sticks and fills reach to the baseline, and a fitted line can swing beyond its points.
    const bool withinPoints =
        style() != QwtPlotCurve::Sticks && style() != QwtPlotCurve::UserCurve &&
        !testCurveAttribute(QwtPlotCurve::Fitted) && brush().style() == Qt::NoBrush;
    const QRectF points = dataRect();
    // An infinite or negative extent gives no usable rectangle, so the whole canvas is taken
    // instead.
    if (!withinPoints || !std::isfinite(points.left()) || !std::isfinite(points.right()) ||
        !std::isfinite(points.top()) || !std::isfinite(points.bottom()) || points.width() < 0.0 ||
        points.height() < 0.0)
        return canvas;
    // In floating point first: zoomed in, the points can lie far beyond what an int holds.
    const auto clampTo = [](double pixel, int low, int high) {
        // One pixel of slack keeps off-canvas points outside: on a canvas from 0 to 399, a pixel
        // of 5e9 becomes 400, which an int holds.
        return std::clamp(pixel, double(low) - 1.0, double(high) + 1.0);
    };
    const double x1 = clampTo(xMap.transform(points.left()), canvas.left(), canvas.right());
    const double x2 = clampTo(xMap.transform(points.right()), canvas.left(), canvas.right());
    const double y1 = clampTo(yMap.transform(points.top()), canvas.top(), canvas.bottom());
    const double y2 = clampTo(yMap.transform(points.bottom()), canvas.top(), canvas.bottom());
    // A map may run backwards, as y usually does on screen, hence min and max. Rounding outwards
    // keeps partly covered pixels: 10.3 to 20.6 becomes 10 to 21, both included.
    const QRect painted(QPoint(static_cast<int>(std::floor(std::min(x1, x2))),
                               static_cast<int>(std::floor(std::min(y1, y2)))),
                        QPoint(static_cast<int>(std::ceil(std::max(x1, x2))),
                               static_cast<int>(std::ceil(std::max(y1, y2)))));
    return painted.intersected(canvas.adjusted(-1, -1, 1, 1));
}

// Expects a key that LayerKeyFor accepted for this curve and these maps. It changes the curve's
// mutable members without a lock, so two threads must not run it on the same curve.
void CachedPlotCurve::PaintLayer(const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                 const LayerKey& key) const
{
    const QSize pixels(static_cast<int>(std::round(key.area.width() * key.pixelRatio)),
                       static_cast<int>(std::round(key.area.height() * key.pixelRatio)));
    // A picture of the same size reuses the image as it is.
    if (m_layer.size() != pixels) {
        // The pixels stay in one buffer, made big enough for a picture of the whole canvas
        // and left as the system gives it: only the part a picture uses is ever touched, and
        // a picture a few lines higher than the last needs no fresh memory (first touching
        // fresh memory costs as much as drawing).
        const int bytesPerLine = pixels.width() * kBytesPerPixel;
        // Widened before multiplying, so that the byte count of a large picture does not overflow
        // an int.
        const size_t bytes = static_cast<size_t>(bytesPerLine) * pixels.height();
        m_layer = QImage();
        if (m_layerCapacity < bytes) {
            const size_t whole =
                static_cast<size_t>(kBytesPerPixel) *
                static_cast<size_t>(std::ceil(key.bounds.width() * key.pixelRatio)) *
                static_cast<size_t>(std::ceil(key.bounds.height() * key.pixelRatio));
            // Capacity grows but never shrinks here: bounds of 800 by 400 at ratio 1 reserve
            // 1,280,000 bytes even if this picture needs only a strip.
            m_layerCapacity = std::max(bytes, whole);
            m_layerPixels.reset(new uchar[m_layerCapacity]);
        }
        m_layer = QImage(m_layerPixels.get(), pixels.width(), pixels.height(), bytesPerLine,
                         QImage::Format_ARGB32_Premultiplied);
    }
    // Set before the painter starts, so that it works in logical pixels like the target painter.
    m_layer.setDevicePixelRatio(key.pixelRatio);
    // The buffer holds old or uninitialised pixels; clearing them also lets the canvas show
    // through around the curve.
    m_layer.fill(Qt::transparent);
    QPainter layer(&m_layer);
    // A new painter has default hints of its own; they are cleared first so that exactly the key's
    // hints apply.
    layer.setRenderHints(layer.renderHints(), false);
    layer.setRenderHints(QPainter::RenderHints(key.renderHints), true);
    // Puts the area's corner at the image's origin, so the plot's maps serve unchanged.
    layer.translate(-QPointF(key.area.topLeft()));
    ReducedPlotCurve::drawSeries(&layer, xMap, yMap, key.canvasRect, key.from, key.to);
    layer.end();
    m_layerKey = key;
    m_layerValid = true;
    ++m_layerPaints;
}

void CachedPlotCurve::drawSeries(QPainter* painter, const QwtScaleMap& xMap,
                                 const QwtScaleMap& yMap, const QRectF& canvasRect, int from,
                                 int to) const
{
    LayerKey key;
    // The order matters: a null painter must be caught before its render hints are read.
    if (!m_cachingEnabled || painter == nullptr || dataSize() == 0 ||
        !LayerKeyFor(painter, painter->renderHints(), xMap, yMap, canvasRect, from, to, key)) {
        ReducedPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    // Afterwards m_layer matches key, whether or not other curves were repainted too.
    if (!m_layerValid || !(m_layerKey == key))
        PaintStaleLayers(painter, xMap, yMap, canvasRect, key);
    painter->drawImage(QPointF(key.area.topLeft()), m_layer);
}

void CachedPlotCurve::PaintStaleLayers(const QPainter* painter, const QwtScaleMap& xMap,
                                       const QwtScaleMap& yMap, const QRectF& canvasRect,
                                       const LayerKey& key) const
{
    struct Stale {
        const CachedPlotCurve* curve;
        QwtScaleMap xMap;
        QwtScaleMap yMap;
        LayerKey key;
    };
    std::vector<Stale> others;
    const QwtPlot* owner = plot();
    // The other curves get the plot's own maps only while the plot draws its canvas (a
    // renderer hands its own); a part of a curve (from, to) is drawn alone.
    const bool canvasDraw = owner != nullptr && key.from == 0 && key.to < 0 &&
                            SameMap(xMap, owner->canvasMap(xAxis())) &&
                            SameMap(yMap, owner->canvasMap(yAxis()));
    if (canvasDraw) {
        for (const QwtPlotItem* item : owner->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            const auto* other = dynamic_cast<const CachedPlotCurve*>(item);
            // Hidden or empty curves need no picture, and this curve is painted separately below.
            if (other == nullptr || other == this || !other->isVisible() ||
                !other->m_cachingEnabled || other->symbol() != nullptr || other->dataSize() == 0)
                continue;
            // The plot sets anti-aliasing for each item as it draws it.
            QPainter::RenderHints hints = painter->renderHints();
            // The key must carry the hints that the other curve's own drawSeries will see, or its
            // picture would be found stale and drawn twice.
            hints.setFlag(QPainter::Antialiasing,
                          other->testRenderHint(QwtPlotItem::RenderAntialiased));
            Stale stale{other, owner->canvasMap(other->xAxis()), owner->canvasMap(other->yAxis()),
                        LayerKey()};
            if (!other->LayerKeyFor(painter, hints, stale.xMap, stale.yMap, canvasRect, 0, -1,
                                    stale.key))
                continue;
            // A picture that still matches is left alone, which saves a thread.
            if (other->m_layerValid && other->m_layerKey == stale.key) continue;
            others.push_back(stale);
        }
    }
    std::vector<std::future<void>> painting;
    painting.reserve(others.size());
    std::vector<const Stale*> leftOver;
    // The threads hold references into others, so it must not change until they are done.
    for (const Stale& stale : others) {
        try {
            painting.push_back(std::async(std::launch::async, [&stale] {
                stale.curve->PaintLayer(stale.xMap, stale.yMap, stale.key);
            }));
        } catch (const std::system_error&) {
            // No thread to be had: this one is drawn here, like any picture.
            leftOver.push_back(&stale);
        }
    }
    // This curve is painted on the calling thread while the workers run.
    PaintLayer(xMap, yMap, key);
    for (const Stale* stale : leftOver)
        stale->curve->PaintLayer(stale->xMap, stale->yMap, stale->key);
    // Waiting makes the workers' writes visible here before any layer is read; get also passes on
    // an exception thrown while painting.
    for (std::future<void>& done : painting)
        done.get();
}
