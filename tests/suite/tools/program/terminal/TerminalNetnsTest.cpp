// The Terminal end to end: the service and the simulator in a private network namespace, a
// page connected to the simulator and the Terminal made by its container.

#include "suite/tools/program/terminal/TerminalEndToEnd.h"

#include "shell/connection/WidgetTervoDashBoard.h"
#include "sim/Controller.h"

namespace {

using namespace terminaltest;

class TerminalNetnsTest : public ToolFixture
{
protected:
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
};

TEST_F(TerminalNetnsTest, CommandsAreAnsweredAndRefusalsExplained)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(Screen(terminal).endsWith(QLatin1Char(':'))) << Screen(terminal).toStdString();

    Send(terminal, QStringLiteral("MG 5"));
    EXPECT_TRUE(Screen(terminal).contains(QStringLiteral("MG 5\n5")))
        << Screen(terminal).toStdString();

    Send(terminal, QStringLiteral("XX"));
    EXPECT_TRUE(Screen(terminal).contains(QStringLiteral("XX\n?\nTC1\n")))
        << Screen(terminal).toStdString();

    Simulator().ClearTranscript();
    Send(terminal, QStringLiteral("ED"));
    EXPECT_TRUE(Screen(terminal).contains(QStringLiteral("Command ED is not supported")));
    Send(terminal, QString());
    EXPECT_TRUE(Simulator().WaitForReceived("\r"));
    EXPECT_EQ(Simulator().Received(), QByteArray("\r")) << Simulator().Transcript().toStdString();
}

TEST_F(TerminalNetnsTest, AListingLongerThanOnePacketShowsEveryLine)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    std::string program;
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

TEST_F(TerminalNetnsTest, TheControllersOwnOutputIsShown)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(Simulator().SendMessage("AXIS A STOPPED\r\n"));
    ASSERT_TRUE(Simulator().RaiseInterrupt(0xD3));
    ASSERT_TRUE(Simulator().SendUnsolicitedLine("stray line\r\n"));
    QTextEdit* messages = Pane(terminal, "EditEvent");
    EXPECT_TRUE(WaitUntil([&] {
        return messages->toPlainText().contains(QStringLiteral("AXIS A STOPPED")) &&
               messages->toPlainText().contains(
                   QStringLiteral("EI bit 3, Axis D profiled motion complete _BGD = 0"));
    })) << messages->toPlainText().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Screen(terminal).contains(QStringLiteral("stray line")); }))
        << Screen(terminal).toStdString();
}

TEST_F(TerminalNetnsTest, AResetStopsTypingUntilTheControllerIsBack)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    Send(terminal, QStringLiteral("RS"));
    Type(terminal, QStringLiteral("T"));  // the reset notices are still on their way
    EXPECT_TRUE(terminal->CommandText().isEmpty());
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

}  // namespace
