// The Configuration tool's backup and restore, end to end, in a private network namespace: the
// service in this process, a simulated VXR4080 on Ethernet holding 8000 array elements (four
// arrays of 2000) and a program of the model's size (2000 lines), and the tool as its container
// makes it for a connected page.
//
// Each phase is timed against its own transfers, timed apart through the same client and
// worker: the backup's variables and arrays against the array uploads, its program against the
// program upload; the restore's array part against the array download, its program against the
// program download (the restore's chain waits 100 ms before each of its last two steps; that
// is printed apart). Target: the tool adds at most 20 % to its transfers.

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ConfigToolBench.h"
#include "ServiceSession.h"
#include "ServiceGlobals.h"
#include "client/transfer/CProcCommand.h"
#include "client/transfer/CVxrCompress.h"
#include "device/DeviceIoThread.h"
#include "include/TervoSrv.h"
#include "settings/ToolSettings.h"
#include "support/PrivateNetwork.h"

namespace {

using configbench::NowMs;

constexpr const char* kModel = "VXR4080";
constexpr int kArrays = 4;
constexpr int kArrayElements = 2000;
// Bounds each wait separately: a transfer timed alone, the whole restore, and the refresh after
// it.
constexpr int kTransferWaitMs = 120000;
// Used only in the printed text. The tool's real delay is set elsewhere, so changing this number
// changes the label and not the measurement.
constexpr int kChainStepMs = 100;
// An odd count gives Median a true middle sample.
constexpr int kRuns = 3;

// Builds #START, then lines - 2 MG statements, then EN, each ended by a carriage return. For 2000
// lines the loop runs from 1 to 1998, and the first and last line make up the 2000.
std::string ProgramOfTheModelSize(int lines, int columns)
{
    std::string program = "#START\r";
    const std::string filler =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz0123456789";
    for (int line = 1; line < lines - 1; ++line) {
        std::string text = "MG \"" + std::to_string(line) + " ";
        text += filler.substr(0, static_cast<std::size_t>(columns) - 2 - text.size() - 1);
        program += text + "\"\r";
    }
    return program + "EN\r";
}

// When the page's worker starts and ends its jobs (from its own thread).
class JobClock
{
public:
    // The direct connections run Note in the thread that emits the signal, so a stamp does not
    // wait for the GUI thread's event loop. The worker is the context object, so the connections
    // last as long as the worker does: this clock has to outlive any job whose signals it may
    // still receive.
    explicit JobClock(CProcCommand* worker)
    {
        QObject::connect(
            worker, &QThread::started, worker, [this] { Note(true); }, Qt::DirectConnection);
        QObject::connect(
            worker, &CProcCommand::FireProcessDone, worker, [this] { Note(false); },
            Qt::DirectConnection);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_starts.clear();
        m_ends.clear();
    }
    // Returns a copy made under the lock, so the caller can index it while the worker's thread
    // goes on adding stamps.
    std::vector<double> Starts() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_starts;
    }
    std::vector<double> Ends() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ends;
    }

private:
    void Note(bool start)
    {
        // The time is read with the lock held, so the stamps in each list stand in the order they
        // were taken.
        std::lock_guard<std::mutex> lock(m_lock);
        (start ? m_starts : m_ends).push_back(NowMs());
    }
    mutable std::mutex m_lock;
    std::vector<double> m_starts;
    std::vector<double> m_ends;
};

// The time each output line appeared, by its start.
class OutputClock
{
public:
    // Stamps the last block at every text change, so a line is seen when it is appended on its
    // own. The list has no lock: the output must be changed and When called in the same thread.
    explicit OutputClock(QPlainTextEdit* output)
    {
        QObject::connect(output, &QPlainTextEdit::textChanged, output, [this, output] {
            m_lines.push_back({output->document()->lastBlock().text(), NowMs()});
        });
    }
    // Returns the first match, so a later change that leaves the same line last does not move its
    // time. A line that never appeared gives -1, which callers test before they subtract.
    double When(const QString& start) const
    {
        for (const auto& line : m_lines)
            if (line.first.startsWith(start)) return line.second;
        return -1.0;
    }
    void Clear() { m_lines.clear(); }

private:
    std::vector<std::pair<QString, double>> m_lines;
};

// The count is cumulative since the last JobClock::Clear: 1 for the first job, 2 for the one after
// it. The done signal comes from the worker's thread while that thread still runs, so isRunning is
// checked as well and the next job finds the thread ended.
bool WaitForJob(CProcCommand* worker, const JobClock& clock, std::size_t ends)
{
    return configbench::WaitQuietlyFor(
        [&] { return clock.Ends().size() >= ends && !worker->isRunning(); }, kTransferWaitMs);
}

// Sorts its own copy, so the caller's samples keep the order of the runs. The samples must not be
// empty; for 12, 10, 11 it returns index 1 of 10, 11, 12, which is 11.
double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The share is relative to the transfers: 120 ms against 100 ms prints 20 %, and a tool phase
// faster than its transfers prints a negative share. The transfer time must not be zero.
void Phase(const char* what, double toolMs, double transferMs)
{
    std::printf("  %-44s %8.1f ms against its transfers' %8.1f ms: the tool adds %6.1f %%\n", what,
                toolMs, transferMs, 100.0 * (toolMs - transferMs) / transferMs);
}

void Part(const char* what, double ms)
{
    std::printf("  %-44s %8.1f ms\n", what, ms);
}

// The figures of the runs, each the median over the runs.
struct Figures {
    // Every vector gets one sample a run. Within a run the parts of the backup add up exactly to
    // the whole, and so do those of the restore; the medians are taken separately and need not add
    // up.
    std::vector<double> arrayUpload, programUpload, arrayDownload, programDownload, delayMode;
    std::vector<double> backup, backupItems, backupData, backupProgram;
    std::vector<double> restore, restoreCommands, restoreArrays, restoreProgram, restoreChain;
};

// The transfers alone, as the tool makes them, through the page's client and worker; false
// when one failed. Also the pause of one exchange in mode 'D' (the backup's "\r\r").
bool TimeTransfers(CTervoClient* client, CProcCommand* worker, JobClock& jobs,
                   const ControllerInfo& model, const std::vector<std::string>& names,
                   Figures& figures)
{
    // One span covers the reading of all the arrays, matching the backup, which also reads them in
    // one phase.
    double start = NowMs();
    QStringList arrayNames;
    QList<QStringList> arrayValues;
    for (const std::string& name : names) {
        QStringList values;
        if (client->ReadArray(QString::fromStdString(name), values, 0, -1,
                              ToolSystem::kCommandWaitMs) != 0) {
            std::printf("bench_config_backup: array %s could not be read\n", name.c_str());
            return false;
        }
        arrayNames << QString::fromStdString(name);
        arrayValues << values;
    }
    figures.arrayUpload.push_back(NowMs() - start);
    start = NowMs();
    QByteArray uploaded;
    if (client->UploadProgram(uploaded, ToolSystem::kCommandWaitMs) != 0) {
        std::printf("bench_config_backup: the program could not be uploaded\n");
        return false;
    }
    figures.programUpload.push_back(NowMs() - start);
    start = NowMs();
    QByteArray ignored;
    client->SendCommand(QByteArrayLiteral("\r\r"), ignored, CTervoClient::MODE_DELAY,
                        ToolSystem::kCommandWaitMs);
    figures.delayMode.push_back(NowMs() - start);

    // The download sends back what was just uploaded, as the arrays do with their values, so the
    // controller still holds a full program and data for the backup that follows.
    const QString pending =
        QString::fromLatin1(uploaded).replace(QLatin1Char('\n'), QLatin1Char('\r')).trimmed();
    // Starts the count of ends at zero, so the array download is end 1 and the program download
    // end 2. There must be no Clear between the two.
    jobs.Clear();
    start = NowMs();
    if (!worker->StartArrayDownload(client, arrayNames, arrayValues) ||
        !WaitForJob(worker, jobs, 1)) {
        std::printf("bench_config_backup: the array download failed\n");
        return false;
    }
    // This span runs from the start call until the thread has ended, while the restore's parts run
    // from the thread's start to its done signal.
    figures.arrayDownload.push_back(NowMs() - start);
    const ToolSettings settings = LoadToolSettings(QString());
    CVxrCompress compressor(model.maxProgLine, model.maxProgCol, settings.TabSize);
    compressor.disabledByPreferences = settings.DisableCompression;
    compressor.tickContinuation = model.progTick;
    worker->SetCompressor(compressor);
    start = NowMs();
    // The end of the job alone does not mean success here: a negative result code also counts as a
    // failed download.
    if (!worker->StartProgramDownload(client, static_cast<quint8>(model.flag), model.maxAxis,
                                      pending.toLatin1(), QString(), false) ||
        !WaitForJob(worker, jobs, 2) || worker->ResultCode() < 0) {
        std::printf("bench_config_backup: the program download failed: %s\n",
                    qPrintable(worker->ResultText()));
        return false;
    }
    figures.programDownload.push_back(NowMs() - start);
    return true;
}

int Run()
{
    configbench::SimulatedConfigController sim;
    if (!sim.Start(kModel, false)) return 1;
    ctlsim::TransferStore& store = sim.Controller().Transfers();
    std::vector<std::string> names;
    for (int array = 0; array < kArrays; ++array) {
        const std::string name = "data" + std::to_string(array);
        std::vector<double> values;
        // Multiples of 0.25 are exact in binary, which lets the check after the restore compare
        // with ==. The last element of data3 is 1999 * 0.25 - 3 = 496.75.
        for (int element = 0; element < kArrayElements; ++element)
            values.push_back(element * 0.25 - array);
        if (!store.Arrays().Define(name, kArrayElements) ||
            !store.Arrays().SetValues(name, values)) {
            std::printf("bench_config_backup: the simulator would not hold array %s\n",
                        name.c_str());
            return 1;
        }
        names.push_back(name);
    }
    store.Variables().Set("speed", 2500);
    store.Variables().Set("count", -3.5);

    configbench::ConfigToolSession session;
    if (!session.Start(sim.Connection())) return 1;
    ToolSystem* tool = session.Tool();
    const ControllerInfo model = session.Page()->GetControllerInfo();
    // The program can be set only once the session is up, because its size comes from the limits
    // in the connected page's controller information.
    store.SetProgram(ProgramOfTheModelSize(model.maxProgLine, model.maxProgCol));
    CTervoClient* client = session.Page()->GetClient();
    CProcCommand* worker = session.Page()->GetWorker();
    JobClock jobs(worker);
    OutputClock lines(tool->findChild<QPlainTextEdit*>(QStringLiteral("TextOutput")));
    QTemporaryDir folder;
    configbench::ModalAnswers answers;

    Figures figures;
    bool restored = true;
    for (int run = 0; run < kRuns; ++run) {
        // The transfers are timed again in each run, just before the tool's own work, so both
        // sides meet similar load.
        if (!TimeTransfers(client, worker, jobs, model, names, figures)) return 1;

        // The backup, from the first line the tool writes once the file is chosen (a new file
        // each run: the dialog would ask before overwriting one).
        answers.SetPath(folder.filePath(QStringLiteral("bench%1.bak").arg(run)));
        // Without this, When would find the lines of the previous run and return their older
        // times.
        lines.Clear();
        tool->findChild<QAction*>(QStringLiteral("actionBackupFile"))->trigger();
        // Taken as trigger() returns, so it marks the end of the backup only if the action has run
        // through by then; the test for a last line of Done checks that.
        const double backupEnd = NowMs();
        const double backupStart = lines.When(QStringLiteral("Backing up configuration data to "));
        const double dataStart = lines.When(QStringLiteral("Backing up Variable and Array"));
        const double programStart = lines.When(QStringLiteral("Backing up current program"));
        if (!session.Output().endsWith(QStringLiteral("Done")) || backupStart < 0 ||
            dataStart < 0 || programStart < 0) {
            std::printf("bench_config_backup: the backup did not end with Done:\n%s\n",
                        qPrintable(session.Output()));
            return 1;
        }
        figures.backup.push_back(backupEnd - backupStart);
        figures.backupItems.push_back(dataStart - backupStart);
        figures.backupData.push_back(programStart - dataStart);
        figures.backupProgram.push_back(backupEnd - programStart);

        // The restore, from the options' answer to "Restore completed", into a controller that
        // has lost its program and the values of an array meanwhile.
        const std::string backedUpProgram = store.Program();
        store.SetProgram(std::string());
        store.Arrays().SetValues(names.back(), std::vector<double>(kArrayElements, 0.0));
        lines.Clear();
        jobs.Clear();
        // Read before the trigger, so that the refresh at the end of the restore shows as a higher
        // count.
        const int readJobs = tool->ReadJob().completedJobs;
        tool->findChild<QAction*>(QStringLiteral("actionRestoreFile"))->trigger();
        // Unlike the backup, the restore goes on from the event loop after trigger() returns, so
        // its last line has to be waited for.
        if (!configbench::WaitQuietlyFor(
                [&] { return lines.When(QStringLiteral("Restore completed")) > 0; },
                kTransferWaitMs)) {
            std::printf("bench_config_backup: the restore did not complete:\n%s\n",
                        qPrintable(session.Output()));
            return 1;
        }
        // Counting from the last dialog answer keeps the time spent in the dialogs out of the
        // restore.
        const double restoreStart = answers.LastAnswerMs();
        const double restoreEnd = lines.When(QStringLiteral("Restore completed"));
        const std::vector<double> starts = jobs.Starts();
        const std::vector<double> ends = jobs.Ends();
        // The refresh that ends a restore reads the table again before the next run.
        configbench::WaitQuietlyFor([&] { return tool->ReadJob().completedJobs > readJobs; },
                                    kTransferWaitMs);
        // The indexes below need exactly two jobs, the arrays first and the program second.
        if (starts.size() != 2 || ends.size() != 2) {
            std::printf("bench_config_backup: the restore ran %zu transfers, not 2:\n%s\n",
                        starts.size(), qPrintable(session.Output()));
            return 1;
        }
        figures.restore.push_back(restoreEnd - restoreStart);
        figures.restoreCommands.push_back(starts[0] - restoreStart);
        figures.restoreArrays.push_back(ends[0] - starts[0]);
        figures.restoreProgram.push_back(ends[1] - starts[1]);
        // The time outside both transfers after the first has begun. With ends at 500 and 900, the
        // second start at 610 and completion at 1005, it is 110 + 105 = 215 ms, most of it the
        // chain's two waits.
        figures.restoreChain.push_back((starts[1] - ends[0]) + (restoreEnd - ends[1]));

        std::vector<double> values;
        store.Arrays().Values(names.back(), values);
        // One bad run keeps the result false for good. The test for an empty program stops two
        // empty programs from passing as equal, and the last element, 496.75, tells restored
        // values from the zeros written before the restore.
        restored = restored && !backedUpProgram.empty() && store.Program() == backedUpProgram &&
                   values.size() == static_cast<std::size_t>(kArrayElements) &&
                   values.back() == (kArrayElements - 1) * 0.25 - (kArrays - 1);
    }

    std::printf("Backup and restore of a %s holding %d array elements (%d arrays of %d) and a "
                "program of %d lines, over Ethernet; medians of %d runs:\n",
                kModel, kArrays * kArrayElements, kArrays, kArrayElements, model.maxProgLine,
                kRuns);
    std::printf("transfers alone: array upload %.1f ms, program upload %.1f ms, array download "
                "%.1f ms, program download %.1f ms; one exchange in mode 'D' %.1f ms\n",
                Median(figures.arrayUpload), Median(figures.programUpload),
                Median(figures.arrayDownload), Median(figures.programDownload),
                Median(figures.delayMode));
    std::printf("backup %.1f ms:\n", Median(figures.backup));
    Part("items from the table into the file", Median(figures.backupItems));
    // The tool's side includes the mode 'D' exchange and the variables, which the array uploads
    // alone do not; the exchange's own time is printed above for comparison.
    Phase("\"\\r\\r\" (mode 'D'), variables and arrays", Median(figures.backupData),
          Median(figures.arrayUpload));
    Phase("program, and the file written", Median(figures.backupProgram),
          Median(figures.programUpload));
    Phase("whole backup", Median(figures.backup),
          Median(figures.arrayUpload) + Median(figures.programUpload));
    std::printf("restore %.1f ms:\n", Median(figures.restore));
    Part("stop and \"\\r\\r\" (mode 'D'), items, variables, DA/DM",
         Median(figures.restoreCommands));
    Phase("array download", Median(figures.restoreArrays), Median(figures.arrayDownload));
    Phase("program download", Median(figures.restoreProgram), Median(figures.programDownload));
    std::printf("  %-44s %8.1f ms (the chain's two steps wait %d ms each)\n",
                "between the transfers and to the end", Median(figures.restoreChain), kChainStepMs);
    Phase("whole restore", Median(figures.restore),
          Median(figures.arrayDownload) + Median(figures.programDownload));
    std::printf("restored every run: %s\n", restored ? "program and arrays back" : "NO");
    std::printf("target: the tool adds at most 20 %% to its transfers\n");
    // The exit code tells whether the data came back; missing the 20 % target does not change it.
    return restored ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // A false result ends the process with 0, so a run that cannot be prepared does not count as a
    // failure.
    if (!benchservice::PrepareProcess("bench_config_backup")) return 0;
    QTemporaryDir devices;
    // Set before the service starts, and the folder is removed only when main returns, after the
    // service declared below it is gone.
    qputenv("TERVO_DEVICE_DIR", devices.path().toLocal8Bit());
    QTemporaryDir settings;
    benchservice::UseOwnSettings(settings);
    QApplication application(argc, argv);
    benchservice::ServiceSession service("bench_config_backup");
    if (!service.StartService()) return 1;
    const int result = Run();
    // Writes the figures out before the service and the application are torn down.
    std::fflush(stdout);
    return result;
}
