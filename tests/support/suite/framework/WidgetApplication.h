#pragma once

#include "support/suite/framework/QtPrinters.h"

class QApplication;

// The test program's one QApplication: made on first use, never destroyed (Qt does not
// support a second one), with the suite's meta types registered before any client exists.
// Widget tests run offscreen (the test environment sets QT_QPA_PLATFORM); screenshot tests
// set the xcb platform before the first call.
QApplication* EnsureWidgetApplication();
