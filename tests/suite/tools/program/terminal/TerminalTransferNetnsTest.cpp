// The Terminal's program and array transfers against the real service and the simulated
// controller: the files written, the commands the controller receives, the boxes shown.

#include "tools/program/terminal/ToolTerminal.h"

#include "client/channel/CTervoClient.h"
#include "shell/connection/WidgetTervoDashBoard.h"

#include "support/suite/endtoend/ToolFixture.h"
#include "support/suite/framework/ModalAnswerer.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// Carries out the Terminal's program and array transfers through its own menu actions and checks
// the outcome on three sides: files on disk, bytes the simulator received, and boxes shown. Start
// brings up the simulator, then the tool, and waits for the prompt. Transfer queues the dialog
// answers, triggers the action and waits for one more enable signal in m_enables, so a test can
// run several jobs in a row. Ask talks to the controller over the same client, to prepare its
// state or read it back.
QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

class TerminalTransferNetnsTest : public ToolFixture
{
protected:
    ToolTerminal* Start(const QStringList& switches = {})
    {
        // The simulator has to run before the tool is started. Either failure gives nullptr, which
        // the tests assert on before they go on.
        if (!StartSimulator(switches)) return nullptr;
        auto* terminal = StartTool<ToolTerminal>(ToolKindTerminal);
        if (!terminal) return nullptr;
        QObject::connect(Client(), &CTervoClient::FireRequestEnableCmd, terminal,
                         [this](bool enable) { m_enables << enable; });
        // The Terminal greets the controller once connected; what follows is the test's.
        WaitUntil([&] {
            return terminal->findChild<QTextEdit*>(L1("EditDisplay"))
                ->toPlainText()
                .endsWith(QLatin1Char(':'));
        });
        return terminal;
    }
    CTervoClient* Client() { return Page()->GetClient(); }
    QByteArray Ask(const char* command)
    {
        // The reply is returned whole, with its line end and the closing colon, so comparisons
        // must include them. A negative result is recorded as a failure but does not stop the
        // test.
        QByteArray reply;
        EXPECT_GE(Client()->SendCommand(command, reply), 0) << command;
        return reply;
    }
    QString Path(const char* name) const { return m_folder.filePath(L1(name)); }
    void Write(const char* name, const QByteArray& content)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray Read(const char* name) const
    {
        QFile file(Path(name));
        // The placeholder makes an absent file differ from an empty one in a comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // The next file dialog is answered with this file.
    void Choose(const QString& path)
    {
        // The path is captured by value because the handler runs after Choose has returned. The
        // dialog is accepted by name because QFileDialog::accept is protected.
        Answerer().AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << dialog->windowTitle().toStdString();
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    // Triggers a transfer with its file chosen, and waits for its job to end.
    bool Transfer(ToolTerminal* terminal, const char* action, const QString& path,
                  bool boxFollows = false)
    {
        Choose(path);
        // The file dialog appears before the message box, so their answers are queued in that
        // order.
        if (boxFollows) ExpectBox();
        // The count is taken before the trigger, so ends of earlier jobs do not satisfy the wait:
        // after one finished transfer it is 1, and the wait needs 2.
        const int ends = m_enables.count(true);
        terminal->findChild<QAction*>(L1(action))->trigger();
        return WaitUntil([&] { return m_enables.count(true) > ends && terminal->isEnabled(); });
    }
    // Message boxes shown so far, as "title|text".
    QStringList Boxes()
    {
        QStringList boxes;
        // The records also hold the file dialogs, so they are filtered by class name. A box
        // without a title gives an entry that begins with the bar.
        for (const ModalAnswerer::Record& record : Answerer().Records())
            if (record.className == L1("QMessageBox"))
                boxes << record.title + L1("|") + record.text;
        return boxes;
    }
    // The next message box is answered with Ok.
    void ExpectBox() { Answerer().AnswerWithButton(L1("OK")); }

    QTemporaryDir m_folder;
    QList<bool> m_enables;
};

TEST_F(TerminalTransferNetnsTest, AProgramFileGoesDownAndComesBackWithCrLf)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    Write("motion.vxr", "#START\r\nMG \"HELLO\"\r\nEN\r\n");
    ASSERT_TRUE(Transfer(terminal, "actionProgramDownload", Path("motion.vxr")));
    // Exactly one job ran: commands were disabled once and enabled once.
    EXPECT_EQ(m_enables, (QList<bool>{false, true}));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(L1("\n")).toStdString();

    // A name without the extension gets it; one with it in capitals keeps it as it is.
    ASSERT_TRUE(Transfer(terminal, "actionProgramUpload", Path("back")));
    EXPECT_EQ(Read("back.vxr"), QByteArray("#START\r\nMG \"HELLO\"\r\nEN\r\n"));
    ASSERT_TRUE(Transfer(terminal, "actionProgramUpload", Path("AGAIN.VXR")));
    EXPECT_EQ(Read("AGAIN.VXR"), QByteArray("#START\r\nMG \"HELLO\"\r\nEN\r\n"));
    EXPECT_FALSE(QFile::exists(Path("AGAIN.VXR.vxr")));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(L1("\n")).toStdString();
}

TEST_F(TerminalTransferNetnsTest, AnEmptyControllerWritesNoFileAndSaysNothing)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(Transfer(terminal, "actionProgramUpload", Path("empty")));
    // The path was chosen without an extension, so the name a written file would have had is
    // checked.
    EXPECT_FALSE(QFile::exists(Path("empty.vxr")));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(L1("\n")).toStdString();
}

TEST_F(TerminalTransferNetnsTest, ARefusedLineIsReportedWithItsNumberAndReason)
{
    ToolTerminal* terminal = Start({L1("--refuse-line"), L1("BADCMD")});
    ASSERT_NE(terminal, nullptr);
    Write("bad.vxr", "#START\r\nMG 1\r\nBADCMD\r\nEN\r\n");
    ASSERT_TRUE(Transfer(terminal, "actionProgramDownload", Path("bad.vxr"), true));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes().first().startsWith(L1("|Process failed with reply: ")))
        << Boxes().first().toStdString();
    // Lines are counted from 0: #START is 0, MG 1 is 1 and BADCMD is 2.
    EXPECT_TRUE(Boxes().first().contains(L1("\nLine 2: "))) << Boxes().first().toStdString();
    EXPECT_TRUE(Boxes().first().contains(L1("Invalid program line")));
}

TEST_F(TerminalTransferNetnsTest, ARefusedStartShowsTheWorkersReasonAndEndsTheJob)
{
    ToolTerminal* terminal = Start({L1("--moving"), L1("B")});
    ASSERT_NE(terminal, nullptr);
    Write("motion.vxr", "#START\r\nEN\r\n");
    ASSERT_TRUE(Transfer(terminal, "actionProgramDownload", Path("motion.vxr"), true));
    EXPECT_EQ(Boxes(), QStringList{L1("|Download not valid while Axis B is still moving")});
    // Even a refused start gives the full pair of signals, so the Terminal does not stay disabled.
    EXPECT_EQ(m_enables, (QList<bool>{false, true}));
    EXPECT_FALSE(terminal->findChild<QProgressBar*>()->isVisible());
}

TEST_F(TerminalTransferNetnsTest, ArraysGoIntoAFileOneColumnEach)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    // A gets three elements and B one, so the columns of the file have different lengths.
    for (const char* command : {"DM A[3],B[1]\r", "A[0]=1\r", "A[1]=2\r", "A[2]=3\r", "B[0]=5\r"})
        Ask(command);
    ASSERT_TRUE(Transfer(terminal, "actionArrayUpload", Path("arrays")));
    // There are as many rows as the longest array has elements. B ends after the first row, and
    // its later cells stay empty while the comma remains.
    EXPECT_EQ(Read("arrays.csv"), QByteArray("A,B\r\n1.0000,5.0000\r\n2.0000,\r\n3.0000,\r\n"));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(L1("\n")).toStdString();
    EXPECT_EQ(m_enables, (QList<bool>{false, true}));
}

TEST_F(TerminalTransferNetnsTest, AnArrayFileMakesRoomAndFillsTheArrays)
{
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    Ask("DM A[10],B[1]\r");
    // The second row has no cell for B. It is skipped rather than filled, so B receives the two
    // values 2 and 5 while A receives 1, 3 and 4.
    Write("example.csv", "A,B\n1,2\n3\n4,5\n");
    // Clears the DM sent above, so that only commands of the transfer are searched.
    Simulator().ClearTranscript();
    ASSERT_TRUE(Transfer(terminal, "actionArrayDownload", Path("example.csv")));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(L1("\n")).toStdString();
    const QByteArray received = Simulator().Received();
    int at = 0;
    // The expected order is the recording check, the list of arrays, room for B, then the data of
    // each array. B has one element and needs two, so it is removed and dimensioned again before
    // its data goes down.
    for (const char* expected :
         {"MG_RC\r", "LA\r", "DA B[]\r", "DM B[2]\r", "QD A[]\r", "1,3,4", "QD B[]\r", "2,5"}) {
        const int found = received.indexOf(expected, at);
        ASSERT_GE(found, 0) << expected << " in " << Simulator().Transcript().toStdString();
        // The next search begins behind this match, which enforces the order but allows other
        // bytes in between.
        at = found + static_cast<int>(qstrlen(expected));
    }
    // A already has ten elements and needs three, so it must be left in place.
    EXPECT_FALSE(received.contains("DA A[]")) << Simulator().Transcript().toStdString();
    EXPECT_EQ(Ask("QU A[],0,2,1\r"), QByteArray("1.0000, 3.0000, 4.0000\r\n:"));
    EXPECT_EQ(Ask("QU B[],0,1,1\r"), QByteArray("2.0000, 5.0000\r\n:"));
}

TEST_F(TerminalTransferNetnsTest, ArrayFilesThatCannotGoInAreRefused)
{
    struct Case {
        const char* what;
        bool recording;
        QByteArray file;
        QString box;
        QByteArray received;  // what the controller gets, in order
    };
    // The recording case needs two values in an array of one, which is found only after asking the
    // controller, so two commands are received. The other files are refused by their content alone
    // and nothing is sent. The bad value is number 1 because values are counted from 0.
    const QList<Case> cases{
        {"an array must grow while recording", true, "A\n1\n2\n",
         L1("|Unable to modify array table while RC is running"), "MG_RC\rLA\r"},
        {"a name that would carry a command", false, "A;MO\n1\n",
         L1("|Array name is not valid: A;MO"), ""},
        {"a value that would end the download", false, "A\n1\n\\\n",
         L1("|Array A value 1 is not a number: \\"), ""},
        {"no names", false, ",\n1\n", L1("|No array data in file."), ""},
    };
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    Ask("DM A[1]\r");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The flag is written for each case, so recording from the first one does not carry over.
        Simulator().ChangeBehaviour(
            [&](ctlsim::SimBehaviour& behaviour) { behaviour.Recording = test.recording; });
        Write("refused.csv", test.file);
        Simulator().ClearTranscript();
        const int boxes = Boxes().size();
        Choose(Path("refused.csv"));
        ExpectBox();
        terminal->findChild<QAction*>(L1("actionArrayDownload"))->trigger();
        // There is no wait here: the box has been shown and answered by the time trigger()
        // returns.
        ASSERT_EQ(Boxes().size(), boxes + 1);
        EXPECT_EQ(Boxes().last(), test.box);
        EXPECT_EQ(Simulator().Received(), test.received) << Simulator().Transcript().toStdString();
        // The refusal comes before a job starts, so commands are never disabled.
        EXPECT_TRUE(m_enables.isEmpty());
    }
}

}  // namespace
