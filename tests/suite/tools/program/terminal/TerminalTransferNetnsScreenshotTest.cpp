// Pictures of the Terminal's transfers against the simulator, under a virtual display: the box
// after a refused program line, and the progress bar of a download over a slow serial line.

#include "tools/program/terminal/ToolTerminal.h"

#include "client/channel/CTervoClient.h"
#include "shell/connection/WidgetTervoDashBoard.h"

#include "support/suite/endtoend/ToolFixture.h"
#include "support/suite/framework/ModalAnswerer.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// Runs real program downloads of the Terminal against the simulated controller and takes two
// pictures: the box after a refusal and the progress bar part way. Each test starts the simulator
// first, then calls Start, which waits for the prompt and records every enable signal of the
// page's client in m_enables. WaitForJobEnd reads that list to tell a finished job. Dialog answers
// are queued with the Answerer before the dialogs they are meant for appear.
QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

class TerminalTransferNetnsScreenshotTest : public ToolScreenshotFixture
{
protected:
    ToolTerminal* Start()
    {
        auto* terminal = StartTool<ToolTerminal>(ToolKindTerminal);
        if (!terminal) return nullptr;
        QObject::connect(Page()->GetClient(), &CTervoClient::FireRequestEnableCmd, terminal,
                         [this](bool enable) { m_enables << enable; });
        WaitUntil([&] {
            return terminal->findChild<QTextEdit*>(L1("EditDisplay"))
                ->toPlainText()
                .endsWith(QLatin1Char(':'));
        });
        return terminal;
    }
    QString Write(const char* name, const QByteArray& content)
    {
        const QString path = m_folder.filePath(L1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    void Download(ToolTerminal* terminal, const QString& path)
    {
        // The answer is queued before the action is triggered, since the file dialog opens as a
        // result of it. The path is captured by value because the handler runs after this
        // statement. QFileDialog::accept is protected, so it is called by name through the
        // meta-object.
        Answerer().AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept");
        });
        terminal->findChild<QAction*>(L1("actionProgramDownload"))->trigger();
    }
    bool WaitForJobEnd(ToolTerminal* terminal)
    {
        // A job disables commands first and enables them at its end, so one true in the list marks
        // the end. This suits a single job per test, as earlier ones would count too.
        return WaitUntil([&] { return m_enables.count(true) > 0 && terminal->isEnabled(); }, 60000);
    }

    QTemporaryDir m_folder;
    QList<bool> m_enables;
};

TEST_F(TerminalTransferNetnsScreenshotTest, TheBoxAfterARefusedLine)
{
    ASSERT_TRUE(StartSimulator({L1("--refuse-line"), L1("BADCMD")}));
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    const QString path = Write("refused.vxr", "#START\r\nMG \"READY\"\r\nBADCMD\r\nEN\r\n");
    QString text;
    Download(terminal, path);
    Answerer().AnswerWith([&](QDialog* box) {
        // QMessageBox gives its text label this object name, which lets the text be read from a
        // plain QDialog pointer.
        text = box->findChild<QObject*>(L1("qt_msgbox_label"))->property("text").toString();
        Screenshot(L1("terminal-transfer-error"), nullptr, {box});
        box->accept();
    });
    ASSERT_TRUE(WaitForJobEnd(terminal));
    EXPECT_TRUE(text.startsWith(L1("Process failed with reply: "))) << text.toStdString();
}

TEST_F(TerminalTransferNetnsScreenshotTest, TheProgressOfADownloadOverASlowSerialLine)
{
    ASSERT_TRUE(StartSimulator({L1("--serial-port"), L1("pty"), L1("--line-rate"), L1("2400")}));
    SetPageConnection(Simulator().SerialConnection());
    ToolTerminal* terminal = Start();
    ASSERT_NE(terminal, nullptr);
    // With its first and last line the program is 1742 bytes long, enough on the slow line to
    // catch the bar part way.
    QByteArray program = "#START\r\n";
    for (int line = 0; line < 60; ++line)
        program += "MG \"LINE " + QByteArray::number(line) + " OF THE PROGRAM\"\r\n";
    program += "EN\r\n";
    Download(terminal, Write("long.vxr", program));
    auto* bar = terminal->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // A maximum of 0 is ruled out because the bar has no range yet; with a maximum of 100 the
    // picture waits for at least 26.
    ASSERT_TRUE(WaitUntil(
        [&] { return bar->isVisible() && bar->maximum() > 0 && bar->value() > bar->maximum() / 4; },
        60000))
        << bar->value() << "/" << bar->maximum();
    Screenshot(L1("terminal-transfer-progress"));
    ASSERT_TRUE(WaitForJobEnd(terminal));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(m_enables, (QList<bool>{false, true}));
}

}  // namespace
