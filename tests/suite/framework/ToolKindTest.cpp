// Tool kinds, tool event types, tool links and the choose-sources event.

#include "framework/CToolEvent.h"
#include "framework/ToolKind.h"
#include "framework/ToolLink.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QDomDocument>

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(ToolKindTest, KeysAndTitlesOfEveryKind)
{
    const struct {
        int kind;
        const char* key;
        const char* title;
    } cases[] = {
        {0, "Terminal", "Terminal"},
        {1, "Editor", "Editor"},
        {2, "Viewer", "Viewer"},
        {3, "Scope", "Scope"},
        {4, "Watch", "Watch"},
        {5, "Tuner", "Tuner"},
        {6, "Configuration", "Configuration"},
        {7, "Source", "Data Source"},
        {8, "None", "None"},
        {9, "None", "None"},
        {-1, "None", "None"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ToolKindKey(row.kind), QLatin1String(row.key)) << row.kind;
        EXPECT_EQ(ToolKindTitle(row.kind), QLatin1String(row.title)) << row.kind;
    }
}

TEST(ToolKindTest, KindFromKeyIsExact)
{
    const struct {
        const char* key;
        int kind;
    } cases[] = {
        {"Terminal", 0}, {"Configuration", 6}, {"Source", 7}, {"Data Source", 8},
        {"terminal", 8}, {"None", 8},          {"", 8},       {"Scope ", 8},
    };
    for (const auto& row : cases)
        EXPECT_EQ(ToolKindFromKey(QLatin1String(row.key)), row.kind) << row.key;
}

TEST(ToolKindTest, ToolEventTypesLieStrictlyBetween3000And3900)
{
    const struct {
        int type;
        bool tool;
    } cases[] = {{3000, false}, {3001, true}, {3110, true},
                 {3801, true},  {3899, true}, {3900, false}};
    for (const auto& row : cases)
        EXPECT_EQ(IsToolEventType(row.type), row.tool) << row.type;
}

struct Link {
    int sourceKind, sourceWindow, targetKind, targetWindow;
    bool operator==(const Link& other) const
    {
        return sourceKind == other.sourceKind && sourceWindow == other.sourceWindow &&
               targetKind == other.targetKind && targetWindow == other.targetWindow;
    }
};

Link Parse(const QString& module)
{
    Link link{};
    ParseToolLink(module, link.sourceKind, link.sourceWindow, link.targetKind, link.targetWindow);
    return link;
}

void PrintTo(const Link& link, std::ostream* out)
{
    *out << "(" << link.sourceKind << ", " << link.sourceWindow << ") -> (" << link.targetKind
         << ", " << link.targetWindow << ")";
}

TEST(ToolLinkTest, ParseReadsWhatIsThereWithFallbacks)
{
    const struct {
        const char* name;
        const char* module;
        Link expected;
    } cases[] = {
        {"both elements",
         "<module><toolSource tool=\"Scope\" window=\"3\"/><toolTarget tool=\"Source\" window=\"4\"/></module>",
         {3, 3, 7, 4}},
        {"only toolTarget",
         "<module><toolTarget tool=\"Editor\" window=\"2\"/></module>",
         {8, -1, 1, 2}},
        {"window not a number",
         "<module><toolSource tool=\"Editor\" window=\"abc\"/></module>",
         {1, 0, 8, -1}},
        {"missing attributes",
         "<module><toolSource/><toolTarget window=\"5\"/></module>",
         {8, 0, 8, 5}},
        {"not XML", "plain text", {8, -1, 8, -1}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Parse(QLatin1String(row.module)), row.expected) << row.name;
}

TEST(ToolLinkTest, AppendTwiceKeepsOneElementOfEachWithTheSecondValues)
{
    QString module = QStringLiteral("<module><document name=\"a.vxr\">text</document></module>");
    AppendToolLink(module, 1, 4, 1, 6);
    AppendToolLink(module, 3, 7, 7, 9);
    EXPECT_EQ(Parse(module), (Link{3, 7, 7, 9}));

    QDomDocument document;
    ASSERT_TRUE(document.setContent(module));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.elementsByTagName(QStringLiteral("toolSource")).size(), 1);
    EXPECT_EQ(root.elementsByTagName(QStringLiteral("toolTarget")).size(), 1);
    EXPECT_EQ(root.firstChildElement(QStringLiteral("document")).text(), QStringLiteral("text"));
    // On a text that had neither, the target ends up ahead of the source.
    EXPECT_EQ(root.firstChildElement().tagName(), QStringLiteral("toolTarget"));
}

TEST(ToolLinkTest, AppendLeavesATextThatIsNotXmlUnchanged)
{
    QString module = QStringLiteral("not <xml");
    AppendToolLink(module, 1, 2, 3, 4);
    EXPECT_EQ(module, QStringLiteral("not <xml"));
}

// Catches the tool events that reach the application object, as the launcher's filter does.
class ToolEventCatcher : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && IsToolEventType(event->type())) {
            const auto* toolEvent = static_cast<CToolEvent*>(event);
            types.append(event->type());
            kinds.append(toolEvent->Kind());
            modules.append(toolEvent->Module());
            return true;
        }
        return false;
    }
    QList<int> types, kinds;
    QStringList modules;
};

TEST(ToolLinkTest, ChooseSourcesEventReachesTheApplicationWithItsLink)
{
    EnsureWidgetApplication();
    ToolEventCatcher catcher;
    qApp->installEventFilter(&catcher);
    PostChooseSourcesEvent(3, 5, 7, 5);
    EXPECT_TRUE(catcher.types.isEmpty());  // posted, not sent
    QCoreApplication::sendPostedEvents();
    qApp->removeEventFilter(&catcher);

    ASSERT_EQ(catcher.types.size(), 1);
    EXPECT_EQ(catcher.types.first(), kToolEventChooseSources);
    EXPECT_EQ(catcher.kinds.first(), ToolKindNone);
    EXPECT_EQ(Parse(catcher.modules.first()), (Link{3, 5, 7, 5}));
}

}  // namespace
