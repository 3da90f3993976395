#pragma once
// What the Watch's end-to-end tests across two connection pages share: two connection pages,
// each connected through the real service to a simulated controller of its own (127.0.0.2 and
// 127.0.0.3), the Source tools that list what the controllers hold, and drops of their drag
// texts on the Watch, as a user makes them.

#include "tools/monitor/source/ToolSource.h"
#include "tools/monitor/watch/ToolWatch.h"

#include "support/suite/endtoend/TwoControllerLauncher.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace watchpages {

// The record field each controller is given, and how the Watch shows it.
inline const QString kMotorKey[] = {QStringLiteral("MAP_M8:Axis:AxisA:Motor"),
                                    QStringLiteral("MAP_M4:Axis:AxisA:Motor")};
inline const QString kMotorShown[] = {QStringLiteral("12345"), QStringLiteral("-4321")};

inline QTreeWidgetItem* ItemWithText(QTreeWidget* tree, int column, const QString& text,
                                     QTreeWidgetItem* under = nullptr)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(column) != text) continue;
        QTreeWidgetItem* parent = (*it)->parent();
        while (under != nullptr && parent != nullptr && parent != under)
            parent = parent->parent();
        if (under == nullptr || parent == under) return *it;
    }
    return nullptr;
}

// The value column of the row named `name` under the window row of `window` (nested rows of
// arrays: give the array row's name as `parent`).
inline QString WatchValue(QTreeWidget* tree, int window, const QString& name, int column,
                          const QString& parent = {})
{
    QTreeWidgetItem* row = ToolWatch::FindWindowRow(tree, window);
    if (row != nullptr && !parent.isEmpty()) row = ItemWithText(tree, 0, parent, row);
    QTreeWidgetItem* item = row ? ItemWithText(tree, column, name, row) : nullptr;
    return item ? item->text(ToolWatch::ColumnValue) : QStringLiteral("<no row>");
}

// The Source tool's drag text for these items (by key), selected as a user would.
inline QString DragTextOf(ToolSource* source, const QStringList& keys)
{
    QTreeWidget* tree = source->Tree();
    tree->clearSelection();
    for (const QString& key : keys) {
        QTreeWidgetItem* item = ItemWithText(tree, ToolSource::ColumnKey, key);
        if (item == nullptr) return QString();
        item->setSelected(true);
    }
    return source->SelectionDragText();
}

// A drop of the text on the Watch's display, as Qt delivers it at the end of a drag.
inline bool DropOnWatch(ToolWatch* watch, const QString& text)
{
    auto* display = watch->findChild<QSplitter*>(QStringLiteral("SplitterDisplay"));
    if (display == nullptr) return false;
    QMimeData mime;
    mime.setText(text);
    const QPoint middle = display->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(display, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(display, &drop);
    return drop.isAccepted();
}

class WatchAcrossPages : public TwoControllerLauncher
{
protected:
    // Both controllers with a motor position in their records, "speed" and an array "a" of
    // eight elements holding 1 to 8; both pages connected.
    void StartBoth()
    {
        ASSERT_TRUE(StartControllers(
            {QStringLiteral("--model"), QStringLiteral("VXR4080"), QStringLiteral("--field"),
             QStringLiteral("Axis:AxisA:Motor=12345")},
            {QStringLiteral("--model"), QStringLiteral("VXR2040"), QStringLiteral("--field"),
             QStringLiteral("Axis:AxisA:Motor=-4321")}));
        ASSERT_TRUE(ConnectPages());
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(SendThroughPage(page, "speed=100\r"));
            ASSERT_TRUE(SendThroughPage(page, "DM a[8]\r"));
            for (int element = 0; element < 8; ++element) {
                ASSERT_TRUE(SendThroughPage(
                    page, QStringLiteral("a[%1]=%2\r").arg(element).arg(element + 1).toLatin1()));
            }
        }
    }

    // The Source tool of a page, once it lists the variable and the array.
    ToolSource* StartSource(int page)
    {
        auto* source = StartTool<ToolSource>(ToolKindSource, page);
        if (source == nullptr) return nullptr;
        const bool listed = WaitUntil([&] {
            QTreeWidget* tree = source->Tree();
            return ItemWithText(tree, ToolSource::ColumnKey, QStringLiteral("speed")) &&
                   ItemWithText(tree, ToolSource::ColumnKey, QStringLiteral("a [-8]"));
        });
        EXPECT_TRUE(listed) << "page " << page << " lists no variable or array";
        return listed ? source : nullptr;
    }

    // The Watch of page 0 holding, from page 0, the motor position, "speed" and the whole
    // array "a", and from page 1 its motor position and the elements 2 and 6 of its "a".
    ToolWatch* FillWatch()
    {
        ToolSource* first = StartSource(0);
        ToolSource* second = StartSource(1);
        if (first == nullptr || second == nullptr) return nullptr;
        const QString firstText =
            DragTextOf(first, {kMotorKey[0], QStringLiteral("speed"), QStringLiteral("a [-8]")});
        const QString secondText =
            DragTextOf(second, {kMotorKey[1], QStringLiteral("a [2]"), QStringLiteral("a [6]")});
        auto* watch = StartTool<ToolWatch>(ToolKindWatch, 0);
        if (watch == nullptr) return nullptr;
        EXPECT_TRUE(DropOnWatch(watch, firstText)) << firstText.toStdString();
        EXPECT_TRUE(DropOnWatch(watch, secondText)) << secondText.toStdString();
        return watch;
    }
};

}  // namespace watchpages
