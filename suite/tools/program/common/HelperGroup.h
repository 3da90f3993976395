#pragma once

#include <QList>
#include <QString>

class QAction;

// One command group of the code set: a button of a program tool's helper tool bar and the
// menu of its commands (actions owned by the tool window, rebuilt with each device reload).
struct HelperGroup {
    // The group key that closes the helper instead of opening a menu.
    static constexpr const char* kHideKey = "ToolBarHide";

    QString key;
    QString display;
    bool isDefault = false;
    QList<QAction*> entries;
};
