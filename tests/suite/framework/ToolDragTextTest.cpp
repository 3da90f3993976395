// The tool drag text: what the Source writes and what the Watch and the Scope read back.

#include "framework/ToolDragText.h"

#include "support/suite/framework/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// An item list as "KIND:key" texts, for compact comparisons.
QStringList Items(const ToolDragText& text)
{
    QStringList items;
    for (const ToolDragItem& item : text.items)
        items << ToolDragKindText(item.kind) + QLatin1Char(':') + item.key;
    return items;
}

TEST(ToolDragTextTest, WriterRows)
{
    const QString map = QStringLiteral("M:Axis A:Velocity");
    const struct {
        int window;
        QList<ToolDragItem> items;
        const char* text;
    } cases[] = {
        {0,
         {{DragKindMap, map},
          {DragKindVariable, QStringLiteral("speed")},
          {DragKindArray, QStringLiteral("data [3]")}},
         "TERVOSUITE$Source$0$DEV_MAP:M:Axis A:Velocity#DEV_VAR:speed#DEV_ARRAY:data [3]"},
        {2,
         {{DragKindMap, QStringLiteral("M:Axis A")}, {DragKindMap, QStringLiteral("M")}},
         "TERVOSUITE$Source$2$DEV_MAP:M:Axis A#DEV_MAP:M"},
        {1,
         {{DragKindArray, QStringLiteral("data [-8]")}},
         "TERVOSUITE$Source$1$DEV_ARRAY:data [-8]"},
        {-1, {{DragKindVariable, QStringLiteral("x")}}, "TERVOSUITE$Source$-1$DEV_VAR:x"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(WriteToolDragText(QStringLiteral("Source"), row.window, row.items),
                  QLatin1String(row.text));
    }
}

TEST(ToolDragTextTest, KindOfTheTopLevelKey)
{
    EXPECT_EQ(ToolDragKindOfRoot(QStringLiteral("DEV_VAR")), DragKindVariable);
    EXPECT_EQ(ToolDragKindOfRoot(QStringLiteral("dev_array")), DragKindArray);
    EXPECT_EQ(ToolDragKindOfRoot(QStringLiteral("M")), DragKindMap);
    EXPECT_EQ(ToolDragKindOfRoot(QStringLiteral("DEV_VARIABLE")), DragKindMap);
}

TEST(ToolDragTextTest, ReaderRows)
{
    const struct {
        const char* text;
        bool taken;
        int window;
        QStringList items;
    } cases[] = {
        {"", false, 0, {}},
        {"tervosuite$Source$0$DEV_VAR:x", false, 0, {}},
        {"TERVOSUITE$Source", false, 0, {}},
        {"TERVOSUITE$Source$3", true, 3, {}},
        {"TERVOSUITE$Source$abc$DEV_VAR:x", true, 0, {QStringLiteral("DEV_VAR:x")}},
        {"TERVOSUITE$Source$-1$dev_var:x#Dev_Array:a [-4]#dev_map:M:Axis A:Velocity",
         true,
         -1,
         {QStringLiteral("DEV_VAR:x"), QStringLiteral("DEV_ARRAY:a [-4]"),
          QStringLiteral("DEV_MAP:M:Axis A:Velocity")}},
        {"TERVOSUITE$Source$2$##DEV_VAR:x##OTHER:y#DEV_VAR#",
         true,
         2,
         {QStringLiteral("DEV_VAR:x"), QStringLiteral("DEV_VAR:")}},
        // The items start after the first place where the window field occurs: a writer key
        // that holds it moves the start, as every reader of the text has always done.
        {"TERVOSUITE$So7rce$7$DEV_VAR:x", true, 7, {}},
        {"TERVOSUITE$Source$5$DEV_VAR:a$b", true, 5, {QStringLiteral("DEV_VAR:a$b")}},
    };
    for (const auto& row : cases) {
        const QString text = QLatin1String(row.text);
        ToolDragText read;
        EXPECT_EQ(IsToolDragText(text), row.taken) << row.text;
        ASSERT_EQ(ReadToolDragText(text, read), row.taken) << row.text;
        EXPECT_EQ(read.window, row.window) << row.text;
        EXPECT_EQ(Items(read), row.items) << row.text;
    }
}

TEST(ToolDragTextTest, WrittenTextReadsBack)
{
    const QList<ToolDragItem> items = {{DragKindMap, QStringLiteral("M:Axis A:Velocity")},
                                       {DragKindArray, QStringLiteral("data [-8]")}};
    ToolDragText read;
    ASSERT_TRUE(ReadToolDragText(WriteToolDragText(QStringLiteral("Source"), 12, items), read));
    EXPECT_EQ(read.window, 12);
    ASSERT_EQ(read.items.size(), 2);
    EXPECT_EQ(read.items[0].kind, DragKindMap);
    EXPECT_EQ(read.items[0].key, QStringLiteral("M:Axis A:Velocity"));
    EXPECT_EQ(read.items[1].kind, DragKindArray);
    EXPECT_EQ(read.items[1].key, QStringLiteral("data [-8]"));
}

}  // namespace
