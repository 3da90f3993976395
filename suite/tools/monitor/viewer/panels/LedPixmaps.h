#pragma once

#include <QPixmap>

class QLabel;

// The two LED pictures of the Viewer's panels, red (off) and green (on), 12 x 12 pixels. Made
// once for the process: every LED shows one of the same two pixmaps, so setting one costs no
// scaling and the panels share the picture data.
class LedPixmaps
{
public:
    static const QPixmap& Off();
    static const QPixmap& On();
    // The picture of a bit: green when lit.
    static const QPixmap& Of(bool lit) { return lit ? On() : Off(); }
    // Whether an LED label shows the on picture (tests and screenshots read LEDs this way).
    static bool IsOn(const QLabel* led);
    // Shows the picture of a bit, touching the label only when its picture changes.
    static void Show(QLabel* led, bool lit);
    // Makes a label an LED: the off picture, and the picture's size fixed, so that a new
    // picture repaints the LED without laying its panel out again.
    static void SetUp(QLabel* led);

    static constexpr int kSize = 12;
};
