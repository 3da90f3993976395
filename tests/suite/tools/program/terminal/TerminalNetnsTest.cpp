// The Terminal end to end: the service and the simulator in a private network namespace, a
// page connected to the simulator and the Terminal made by its container. Its help requests
// reach a socket bound to the help viewer's port in the same namespace.

#include "suite/tools/program/terminal/TerminalEndToEnd.h"

#include "framework/CHelpLauncher.h"
#include "language/helper/DialogVxrHelper.h"
#include "settings/ToolSettings.h"
#include "support/PrivateNetwork.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "sim/Controller.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>

#include <cstdint>
#include <functional>
#include <string>

#include <vector>

namespace {

using namespace terminaltest;

class TerminalNetnsTest : public ToolFixture
{
protected:
    // Returns null when the tool could not be made. The result of the wait for the prompt is not
    // passed on, so a test that depends on the prompt checks the display itself.
    ToolTerminal* Start()
    {
        auto* terminal = StartTool<ToolTerminal>(ToolKindTerminal);
        if (terminal) {
            WaitUntil([&] { return Screen(terminal).endsWith(QLatin1Char(':')); });
        }
        return terminal;
    }
    static QString Screen(ToolTerminal* terminal)
    {
        return Pane(terminal, "EditDisplay")->toPlainText();
    }
    // The preferences the container's page profile gives its tools.
    static void SetPreferences(const std::function<void(ToolSettings&)>& change)
    {
        ToolSettings settings = LoadToolSettings(QString());
        change(settings);
        SaveToolSettings(QString(), settings);
    }
    // Times at which the simulator received exactly this command.
    std::vector<std::uint64_t> TimesOf(const std::string& command)
    {
        // Entries are compared whole, with the closing "\r", so "TP\r" does not count a longer
        // line that contains it. The times are the simulator's milliseconds, in the order of its
        // transcript.
        std::vector<std::uint64_t> times;
        for (const ctlsim::TranscriptEntry& entry : Simulator().Controller().Received().Entries()) {
            if (entry.Bytes == command) times.push_back(entry.TimeMs);
        }
        return times;
    }
};

TEST_F(TerminalNetnsTest, CommandsAreAnsweredAndRefusalsExplained)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(Screen(terminal).endsWith(QLatin1Char(':'))) << Screen(terminal).toStdString();

    // The display is read straight after Send, with no wait: the key event is delivered
    // synchronously, and the reply is on the screen when the call returns.
    Send(terminal, QStringLiteral("MG 5"));
    EXPECT_TRUE(Screen(terminal).contains(QStringLiteral("MG 5\n5")))
        << Screen(terminal).toStdString();

    // One typed line gives two exchanges: the "?" makes the window send "TC1" by itself, and the
    // explanation follows as that command's reply.
    Send(terminal, QStringLiteral("XX"));
    EXPECT_TRUE(Screen(terminal).contains(QStringLiteral("XX\n?\nTC1\n1 Unrecognized command")))
        << Screen(terminal).toStdString();

    // Cleared so that the transcript covers just the refused "ED" and the empty line after it.
    Simulator().ClearTranscript();
    Send(terminal, QStringLiteral("ED"));
    EXPECT_TRUE(Screen(terminal).contains(QStringLiteral("Command ED is not supported")));
    // The empty line serves as a marker. Once its "\r" has arrived, anything sent for "ED" would
    // stand before it, so a transcript of exactly "\r" shows that the refusal was made in the
    // window.
    Send(terminal, QString());
    EXPECT_TRUE(Simulator().WaitForReceived("\r"));
    EXPECT_EQ(Simulator().Received(), QByteArray("\r")) << Simulator().Transcript().toStdString();
}

TEST_F(TerminalNetnsTest, AListingLongerThanOnePacketShowsEveryLine)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    std::string program;
    // Ten lines of 32 bytes and twenty of 33 make 980 bytes, more than twice the 450 checked
    // below, so the listing cannot fit in one packet of that size.
    for (int line = 0; line < 30; ++line)
        program += "MG \"LINE " + std::to_string(line) + " OF A LONGER PROGRAM\"\r";
    ASSERT_GT(program.size(), 450u);
    Simulator().Controller().Transfers().SetProgram(program);
    Send(terminal, QStringLiteral("LS"));
    for (int line = 0; line < 30; ++line)
        EXPECT_TRUE(Screen(terminal).contains(
            QStringLiteral("%1 MG \"LINE %1 OF A LONGER PROGRAM\"").arg(line)))
            << line;
    EXPECT_TRUE(Screen(terminal).endsWith(QLatin1Char(':')));
}

TEST_F(TerminalNetnsTest, ALongCommandWaitsForItsLateReplyAndAnOrdinaryOneDoesNot)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    // Both halves of the test use a delay of 2000 ms, so the different outcomes come from the
    // command's own waiting time and not from the simulator.
    Simulator().ChangeBehaviour([](ctlsim::SimBehaviour& b) { b.SlowCommands["BX"] = 2000; });
    Send(terminal, QStringLiteral("BX"));  // waits up to TimeBXTimeout (5000 ms)
    EXPECT_TRUE(Screen(terminal).endsWith(QStringLiteral("BX\n:")))
        << Screen(terminal).toStdString();

    // The same delay on a command with the controller's usual 500 ms: its reply comes too late.
    Simulator().ChangeBehaviour([](ctlsim::SimBehaviour& b) { b.SlowCommands["MG"] = 2000; });
    Send(terminal, QStringLiteral("MG 7"));
    // The text is copied once so that both checks judge the same moment. Only the start of the
    // failure message is compared, as the reason follows it.
    const QString screen = Screen(terminal);
    EXPECT_TRUE(screen.contains(QStringLiteral("MG 7\nCommand failed due to ")))
        << screen.toStdString();
    EXPECT_FALSE(screen.endsWith(QStringLiteral("7\n:"))) << screen.toStdString();
}

TEST_F(TerminalNetnsTest, AutoRepeatResendsAtItsPeriodUntilUnchecked)
{
    constexpr int kPeriodMs = 300;
    // Stored before Start so that the window is created with the short period already in its
    // preferences.
    SetPreferences([](ToolSettings& s) { s.TerminalAutoRepeatTime = kPeriodMs; });
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    Send(terminal, QStringLiteral("TP"));
    // The axes' positions, comma-separated, then the prompt.
    EXPECT_TRUE(Screen(terminal).contains(
        QRegularExpression(QStringLiteral("TP\\n-?\\d+(\\.\\d+)?(, ?-?\\d+(\\.\\d+)?)+\\n:$"))))
        << Screen(terminal).toStdString();
    // Removes the "TP" typed by hand, so the times collected below belong to repeats alone.
    Simulator().ClearTranscript();
    auto* repeat = terminal->findChild<QAction*>(QStringLiteral("actionAutoRepeat"));
    ASSERT_NE(repeat, nullptr);
    repeat->trigger();
    ASSERT_TRUE(repeat->isChecked());
    // Four sends give at least three gaps to measure. The limit of 20 seconds is far above the 900
    // ms they need at the set period, which leaves room for a slow machine.
    EXPECT_TRUE(WaitUntil([&] { return TimesOf("TP\r").size() >= 4; }, 20000))
        << Simulator().Transcript().toStdString();
    repeat->trigger();
    EXPECT_FALSE(repeat->isChecked());
    // Taken after the action is unchecked, this is the reference for the final count as well as
    // the source of the gaps.
    const std::vector<std::uint64_t> times = TimesOf("TP\r");
    // Only a lower bound is tested, 300 * 8 / 10 = 240 ms: load on the machine can stretch a gap,
    // but a repeat that comes much too early is an error.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], std::uint64_t(kPeriodMs * 8 / 10)) << i;
    // Nothing more once unchecked, however long one waits.
    WaitUntil([] { return false; }, 3 * kPeriodMs);
    EXPECT_EQ(TimesOf("TP\r").size(), times.size()) << Simulator().Transcript().toStdString();
}

TEST_F(TerminalNetnsTest, TheControllersOwnOutputIsShownAndLogged)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    const QString logPath = Sandbox().Root() + QStringLiteral("/session.log");
    // Must be set before logging is switched on, since checking the action opens the file dialog
    // and waits for it. QFileDialog makes done() protected, so it is invoked by name through the
    // meta-object.
    Answerer().AnswerWith([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        files->selectFile(logPath);
        QMetaObject::invokeMethod(files, "done", Q_ARG(int, QDialog::Accepted));
    });
    terminal->findChild<QAction*>(QStringLiteral("actionLogToFile"))->setChecked(true);
    ASSERT_TRUE(terminal->IsLogging());
    ASSERT_TRUE(Simulator().SendMessage("AXIS A STOPPED\r\n"));
    // The low digit of 0xD3 appears in the message as bit 3, which is axis D when A is 0.
    ASSERT_TRUE(Simulator().RaiseInterrupt(0xD3));
    // Unlike the two before it, this text belongs in the display pane and not among the messages,
    // hence the separate wait below.
    ASSERT_TRUE(Simulator().SendUnsolicitedLine("stray line\r\n"));
    QTextEdit* messages = Pane(terminal, "EditEvent");
    EXPECT_TRUE(WaitUntil([&] {
        return messages->toPlainText().contains(QStringLiteral("AXIS A STOPPED")) &&
               messages->toPlainText().contains(
                   QStringLiteral("EI bit 3, Axis D profiled motion complete _BGD = 0"));
    })) << messages->toPlainText().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Screen(terminal).contains(QStringLiteral("stray line")); }))
        << Screen(terminal).toStdString();
    // Logging ends before the file is opened, so the test reads a finished session.
    terminal->findChild<QAction*>(QStringLiteral("actionLogToFile"))->setChecked(false);
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Messages are logged with "Event: " in front, a prefix the message pane is not asked to show.
    EXPECT_TRUE(logged.contains("Event: AXIS A STOPPED")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Event: EI bit 3, Axis D profiled motion complete _BGD = 0\r\n"))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("stray line")) << logged.toStdString();
}

TEST_F(TerminalNetnsTest, AResetStopsTypingUntilTheControllerIsBack)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    Send(terminal, QStringLiteral("RS"));
    Type(terminal, QStringLiteral("T"));  // the reset notices are still on their way
    EXPECT_TRUE(terminal->CommandText().isEmpty());
    // Each try types one "T". While typing is blocked the key leaves nothing behind, and the wait
    // ends with the first one accepted, so the command line holds exactly one "T" however many
    // tries it took.
    EXPECT_TRUE(WaitUntil(
        [&] {
            Type(terminal, QStringLiteral("T"));
            return !terminal->CommandText().isEmpty();
        },
        20000));
    Simulator().ClearTranscript();
    Send(terminal, QStringLiteral("P"));  // "T" typed above, then "P": "TP"
    EXPECT_TRUE(Simulator().WaitForReceived("TP\r")) << Simulator().Transcript().toStdString();
}

// The help viewer's side: answers the launcher's "are you there" and keeps every text received.
class ViewerSocket
{
public:
    bool Bind()
    {
        // The port is fixed, which is why the tests using this socket require a private network:
        // there no other viewer can already hold it.
        return m_socket.bind(QHostAddress(QHostAddress::LocalHost), CHelpLauncher::kDefaultPort);
    }
    bool WaitFor(const QString& text)
    {
        // Each datagram is sent back unchanged to its sender, which is the answer the launcher
        // waits for. Texts are kept between calls, and a match needs a whole datagram equal to the
        // text, not a part of one.
        return WaitWithEvents([&] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = m_socket.receiveDatagram();
                m_texts.append(QString::fromLatin1(datagram.data()));
                m_socket.writeDatagram(datagram.data(), datagram.senderAddress(),
                                       datagram.senderPort());
            }
            return m_texts.contains(text);
        });
    }
    QString Received() const { return m_texts.join(QLatin1Char('|')); }

private:
    QUdpSocket m_socket;
    QStringList m_texts;
};

TEST(TerminalHelpNetnsTest, TerminalHelpAsksTheViewerForTheTerminalsPage)
{
    REQUIRE_PRIVATE_NETWORK();
    EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ViewerSocket viewer;
    // Bound before anything asks for help, as a datagram sent to a port without a socket is lost
    // and not kept for later.
    ASSERT_TRUE(viewer.Bind());
    ToolTerminal terminal;
    // With a path that leads nowhere no real viewer can be started, so whatever is received comes
    // from the launcher talking to this socket.
    terminal.HelpLauncher()->SetViewerPath(QStringLiteral("/nonexistent/tervo-help"));
    terminal.findChild<QAction*>(QStringLiteral("actionTerminalHelp"))->trigger();
    EXPECT_TRUE(viewer.WaitFor(QStringLiteral("TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL")))
        << viewer.Received().toStdString();
}

TEST(TerminalHelpNetnsTest, AHelperChoiceFillsTheDialogAndAsksForTheCommandsTopic)
{
    REQUIRE_PRIVATE_NETWORK();
    EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ViewerSocket viewer;
    ASSERT_TRUE(viewer.Bind());
    ToolTerminal terminal;
    terminal.show();
    ControllerInfo controller;
    controller.name = QStringLiteral("VXR2040");
    controller.codeSet = QStringLiteral("CS_MOTION");
    controller.maxAxis = 4;
    CommandNameSet names;
    names.Reload(controller.codeSet);
    // The window has no container here, so the test itself supplies what one would: first the view
    // state, then the controller and its command names.
    terminal.SetViewState(CTervoTool::ViewShown);
    terminal.SetDeviceInfo(controller, names);
    QAction* speed = nullptr;
    // The helper entries may be filled in later by the event loop, so the groups are searched
    // again on each pass until one with the data "SP" exists.
    ASSERT_TRUE(WaitWithEvents([&] {
        for (const HelperGroup& group : terminal.HelperGroups())
            for (QAction* entry : group.entries)
                if (entry->data().toString() == QLatin1String("SP")) speed = entry;
        return speed != nullptr;
    }));
    // Taken from the same name set the window received, so the expected label and help key follow
    // the command tables and are not written into the test.
    CommandEntry expected;
    for (const CommandEntry& entry : names.operators)
        if (entry.key == QLatin1String("SP")) expected = entry;
    // Without this check a missing "SP" would leave a default entry, and the comparisons below
    // would run against empty texts.
    ASSERT_FALSE(expected.helpKey.isEmpty());

    // Called directly with the entry, which spares the test opening the menu.
    terminal.OnVxrHelpSelect(speed);
    EXPECT_EQ(terminal.Helper()->findChild<QLabel*>(QStringLiteral("LabelVxr"))->text(),
              expected.display);
    // Kind 2: the topic is the controller's code set, the key the command's help key.
    EXPECT_TRUE(viewer.WaitFor(QStringLiteral("TERVOSUITE$DEV_HELP$2#Terminal#CS_MOTION#") +
                               expected.helpKey))
        << viewer.Received().toStdString();
}

}  // namespace
