/*
 * Loads and scales the two LED pictures on first use and recognises them on labels by their pixmap
 * cache key.
 */
#include "tools/monitor/viewer/panels/LedPixmaps.h"

#include "framework/SuiteResources.h"
#include "tools/monitor/viewer/panels/CellRepaint.h"

#include <QLabel>

namespace {

QPixmap LoadLed(const char* resource)
{
    InitSuiteResources();
    return QPixmap(QLatin1String(resource))
        .scaled(LedPixmaps::kSize, LedPixmaps::kSize, Qt::KeepAspectRatio,
                Qt::SmoothTransformation);
}

}  // namespace

const QPixmap& LedPixmaps::Off()
{
    // Built on the first call and not at program start, when no QGuiApplication exists yet for a
    // QPixmap.
    static const QPixmap off = LoadLed(":/icon/RedLed-64.png");
    return off;
}

const QPixmap& LedPixmaps::On()
{
    static const QPixmap on = LoadLed(":/icon/GreenLed-64.png");
    return on;
}

// Copies of a pixmap share its cache key, so an equal picture loaded separately would not count as
// on.
bool LedPixmaps::IsOn(const QLabel* led)
{
    return led->pixmap(Qt::ReturnByValue).cacheKey() == On().cacheKey();
}

void LedPixmaps::SetUp(QLabel* led)
{
    led->setPixmap(Off());
    led->setFixedSize(led->sizeHint());
}

void LedPixmaps::Show(QLabel* led, bool lit)
{
    const QPixmap& wanted = Of(lit);
    if (led->pixmap(Qt::ReturnByValue).cacheKey() == wanted.cacheKey()) return;
    CellRepaint::Mark(led);
    led->setPixmap(wanted);
}
