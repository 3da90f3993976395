// The program tools' own share of a transfer, in the GUI thread, with a client connected to the
// tests' scripted stand-in of the service (the controller's answers come at once, so what is
// timed is the tool and not the link):
//  - the Editor's Download Program for a 10,000-line document with tabs, from the action to the
//    worker's job started: the document's text, tab expansion, Latin-1, the compressor's
//    set-up and the starter (target: at most 200 ms);
//  - an array download of a file of 20 arrays of 5,000 values, from reading the file to the
//    job started: reading, checking, the preparation's 22 commands (the recording check, the
//    list, one "DM" each) and the starter (target: at most 300 ms plus those round trips, whose
//    own time is measured apart and printed).
// Prints the median and the worst of several runs.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/TervoProtocol.h"
#include "framework/RegisterSuiteMetaTypes.h"
#include "support/suite/FakeTervoService.h"
#include "tools/program/common/ArrayTablePreparation.h"
#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CVxrInfo.h"
#include "tools/program/editor/ToolEditor.h"

namespace {

constexpr int kRuns = 7;
constexpr int kDocumentLines = 10000;
constexpr int kArrays = 20;
constexpr int kArrayValues = 5000;
constexpr int kPreparationCommands = 2 + kArrays;

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double Worst(const std::vector<double>& samples)
{
    return *std::max_element(samples.begin(), samples.end());
}

QString Document()
{
    QString text;
    for (int line = 0; line < kDocumentLines; ++line)
        text += QStringLiteral("\tMG \"LINE %1\";\tSPX=%1\n").arg(line);
    return text;
}

QByteArray ArrayFile()
{
    QByteArray file;
    for (int array = 0; array < kArrays; ++array)
        file += (array ? "," : "") + QByteArray("ARR") + QByteArray::number(array);
    file += "\r\n";
    for (int row = 0; row < kArrayValues; ++row) {
        for (int array = 0; array < kArrays; ++array)
            file += (array ? "," : "") + QByteArray::number(row * 0.25 - array, 'f', 4);
        file += "\r\n";
    }
    return file;
}

void Print(const char* what, const std::vector<double>& ms, double target)
{
    std::printf("%-58s median %8.2f ms, worst %8.2f ms (target %.0f ms)\n", what, Median(ms),
                Worst(ms), target);
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());  // never the user's own settings
    QApplication application(argc, argv);
    RegisterSuiteMetaTypes();

    testsupport::FakeTervoService service;
    service.SetHandler([](const testsupport::FakeRequest& request) {
        using testsupport::FakeTervoService;
        if (request.Header.Cmd == tervo::CMD_INFO)
            return testsupport::FakeAnswer().Then(FakeTervoService::ReplyPacket(
                request.Header, 0,
                FakeTervoService::ClientInfoPayload(2001, 1005, "eth:tcp:127.0.0.2:23")));
        if (request.Header.Cmd == tervo::CMD_DATA) {
            const QByteArray reply =
                request.Data.startsWith("MG_") ? QByteArray(" 0.0000\r\n:") : QByteArray(":");
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, 0, reply));
        }
        return FakeTervoService::DefaultAnswer(request);
    });
    CTervoClient client;
    client.SetEventPortForTesting(service.EventPort());
    QString connectReply;
    if (client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), connectReply) != 0) {
        std::printf("the client could not connect to the stand-in service\n");
        return 1;
    }

    ToolEditor editor;
    editor.RestoreWindowSettings(QString(), 0, {}, false);
    ControllerInfo controller;
    controller.maxProgLine = 2000;
    controller.maxProgCol = 80;
    controller.maxAxis = 4;
    editor.SetDeviceInfo(controller, CommandNameSet());
    editor.Manager()->OpenDocumentWithText(CVxrInfo::NewDocument(QStringLiteral("Edit0")),
                                           Document());

    std::vector<double> download;
    for (int run = 0; run < kRuns; ++run) {
        // A worker of its own for every run: its destructor cancels the job the stand-in never
        // finishes.
        auto worker = std::make_unique<CProcCommand>();
        editor.SetClient(&client, worker.get());
        QApplication::processEvents();
        QAction* action = editor.Action("actionDownloadProgram");
        if (!action->isEnabled()) {
            std::printf("Download Program is not enabled (connected %d, commands %d)\n",
                        client.IsConnected(), editor.IsCmdEnabled());
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        action->trigger();
        download.push_back(timer.nsecsElapsed() / 1e6);
        if (!worker->isRunning()) std::printf("run %d: the download job did not start\n", run);
        // The job is dropped: its closing steps as its end would run them.
        editor.OnAsyncOpEnd();
        QApplication::processEvents();
        editor.SetClient(nullptr, nullptr);
        worker.reset();
    }
    Print("Editor download start (10,000 lines)", download, 200);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("arrays.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(ArrayFile());
    }
    std::vector<double> preparation;
    std::vector<double> roundTrips;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int command = 0; command < kPreparationCommands; ++command) {
            QByteArray reply;
            client.SendCommand(QByteArrayLiteral("MG_RC\r"), reply);
        }
        roundTrips.push_back(timer.nsecsElapsed() / 1e6);

        auto worker = std::make_unique<CProcCommand>();
        timer.restart();
        QStringList names;
        QList<QStringList> values;
        QString failure = ArrayTablePreparation::ReadFile(path, names, values);
        if (failure.isEmpty()) failure = ArrayTablePreparation::Prepare(&client, names, values);
        const bool started =
            failure.isEmpty() && worker->StartArrayDownload(&client, names, values);
        preparation.push_back(timer.nsecsElapsed() / 1e6);
        if (!started) std::printf("run %d: not started: %s\n", run, qPrintable(failure));
        worker.reset();
    }
    Print("Array download preparation (20 x 5,000 values)", preparation, 300);
    std::printf("%-58s median %8.2f ms\n", "  of which the 22 commands' round trips (apart)",
                Median(roundTrips));
    std::printf("%-58s median %8.2f ms (target 300 ms)\n", "  the preparation less its round trips",
                Median(preparation) - Median(roundTrips));
    client.Disconnect();
    return 0;
}
