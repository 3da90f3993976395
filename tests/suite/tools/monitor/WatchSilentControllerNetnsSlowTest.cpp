// The Watch at its real pace with a controller that stops answering: two connection pages
// through the real service, the Watch of the first polling the second page's variables and
// arrays, and the first page's Viewer showing its records while the second controller is mute.

#include "WatchAcrossPages.h"

#include "tools/monitor/viewer/ToolViewer.h"

#include <QLabel>

namespace {

using namespace watchpages;

// Three variables and two arrays: one turn of the second page is five commands, the arrays'
// first and the variables' last (in name order).
const char* const kSecondPageSetUp[] = {"gain=2\r", "depth=3\r", "DM b[4]\r", "b[0]=9\r"};
const QStringList kWatched = {QStringLiteral("speed"), QStringLiteral("gain"),
                              QStringLiteral("depth"), QStringLiteral("a [-8]"),
                              QStringLiteral("b [-4]")};
const QByteArray kFirstOfTurn = QByteArrayLiteral("QU a[],0,7,1\r");
const QByteArray kLastOfTurn = QByteArrayLiteral("MG speed\r");
constexpr int kTurnWaitMs = 20000;

QString SampleText(ToolViewer* viewer)
{
    auto* sample =
        viewer->Page(viewer->CurrentPage())->findChild<QLabel*>(QStringLiteral("LabelSample"));
    return sample == nullptr ? QString() : sample->text();
}

using WatchSilentControllerNetnsSlowTest = WatchAcrossPages;

TEST_F(WatchSilentControllerNetnsSlowTest,
       AMuteControllerHoldsNoOtherPageAndIsReadAgainWhenItAnswers)
{
    StartBoth();
    for (const char* command : kSecondPageSetUp)
        ASSERT_TRUE(SendThroughPage(1, command));
    ToolSource* source = StartTool<ToolSource>(ToolKindSource, 1);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        return ItemWithText(source->Tree(), ToolSource::ColumnKey, QStringLiteral("depth")) &&
               ItemWithText(source->Tree(), ToolSource::ColumnKey, QStringLiteral("b [-4]"));
    }));
    const QString text = DragTextOf(source, kWatched);
    auto* watch = StartTool<ToolWatch>(ToolKindWatch, 0);
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(DropOnWatch(watch, text)) << text.toStdString();
    const int window = Window(1);
    const auto speed = [&] {
        return WatchValue(watch->VariableTree(), window, QStringLiteral("speed"), 0);
    };
    const auto values = [&] {
        QStringList shown;
        for (const char* name : {"speed", "gain", "depth"})
            shown << WatchValue(watch->VariableTree(), window, QLatin1String(name), 0);
        for (const char* element : {"[0]", "[7]"})
            shown << WatchValue(watch->ArrayTree(), window, QLatin1String(element), 0,
                                QStringLiteral("a"));
        shown << WatchValue(watch->ArrayTree(), window, QStringLiteral("[0]"), 0,
                            QStringLiteral("b"));
        return shown;
    };
    ASSERT_TRUE(WaitUntil([&] { return speed() == QStringLiteral("100.0000"); }, kTurnWaitMs))
        << values().join(QLatin1Char('|')).toStdString();

    // The first page's Viewer shows its records.
    auto* viewer = StartTool<ToolViewer>(ToolKindViewer, 0);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return SampleText(viewer).toInt() > 0; }));

    // The second controller falls mute: between the first and the last command of one of its
    // turns (each waits for the service to give up on it), the Viewer shows new records.
    Controller(1).ChangeBehaviour([](ctlsim::SimBehaviour& b) { b.Mute = true; });
    Controller(1).ClearTranscript();
    ASSERT_TRUE(Controller(1).WaitForReceived(kFirstOfTurn, kTurnWaitMs))
        << Controller(1).Transcript().toStdString();
    const QString before = SampleText(viewer);
    bool turnOver = false;
    WaitUntil([&] {
        turnOver = Controller(1).Received().contains(kLastOfTurn);
        return turnOver || SampleText(viewer) != before;
    });
    EXPECT_FALSE(turnOver) << "the Viewer stood still through the mute controller's turn: "
                           << Controller(1).Transcript().toStdString();
    EXPECT_NE(SampleText(viewer), before);

    // The mute controller's rows show that their values are old.
    EXPECT_TRUE(WaitUntil([&] { return values().join(QString()).isEmpty(); }, kTurnWaitMs))
        << values().join(QLatin1Char('|')).toStdString();

    // It answers again: its values come back.
    Controller(1).ChangeBehaviour([](ctlsim::SimBehaviour& b) { b.Mute = false; });
    const QStringList answered = {QStringLiteral("100.0000"), QStringLiteral("2.0000"),
                                  QStringLiteral("3.0000"),   QStringLiteral("1.0000"),
                                  QStringLiteral("8.0000"),   QStringLiteral("9.0000")};
    EXPECT_TRUE(WaitUntil([&] { return values() == answered; }, kTurnWaitMs))
        << values().join(QLatin1Char('|')).toStdString();
}

}  // namespace
