// The Editor window offscreen, as a user meets it: a profile restored with 20 saved documents of
// 2,000 lines and three projects of 20 members; a project of 50 members (10,000 lines in all)
// built into its target; the explorer rebuilt with 20 projects of 50 members.
//
// Prints: the time until the restored window is usable and its current document painted, and
// per document; the build, median of 5 runs; the explorer rebuild, median of 20.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/ConnectionEntry.h"
#include "framework/RegisterSuiteMetaTypes.h"
#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/FrameEditor.h"
#include "tools/program/editor/FrameProject.h"
#include "tools/program/editor/ToolEditor.h"

namespace {

const QString kProfile = QStringLiteral("Bench");

QByteArray ProgramText(int lines, int seed)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        if (i % 50 == 0)
            text += "#L" + QByteArray::number(seed) + "_" + QByteArray::number(i);
        else if (i % 3 == 0)
            text += "  SP 50000,40000;PR " + QByteArray::number(i) + ",0;BG A";
        else if (i % 3 == 1)
            text += "  X" + QByteArray::number(i % 7) + "=(X1+1)*3";
        else
            text += "  MG \"value\", N;WT 10";
        text += "\r\n";
    }
    return text;
}

// Creates the folder as needed and hands the path back, so a call can stand as the argument of an
// open. The file object closes on return, so the bytes are flushed before the caller uses the
// path.
QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    file.write(bytes);
    return path;
}

// Writes the members as a QSettings-style array: keys count from 1 and "size" closes the list, so
// "p0.mcp" with m0.vxr gives TargetBinary=p0.vxo, 1\File=m0.vxr and so on. Only the names are
// written; creating the member files is up to the caller.
QString WriteProject(const QString& path, const QStringList& members)
{
    QByteArray text =
        "[Build]\nTargetBinary=" + QFileInfo(path).baseName().toLatin1() + ".vxo\n[Files]\n";
    for (int i = 0; i < members.size(); ++i)
        text += QByteArray::number(i + 1) + "\\File=" + members.at(i).toLatin1() + "\n";
    text += "size=" + QByteArray::number(members.size()) + "\n";
    return WriteFile(path, text);
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper
// middle value: of 20 samples, the eleventh smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Keeps handling events until the time is up, even when the queue runs empty in between, so timers
// that fall due meanwhile still fire.
void Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv)
{
    // The platform must be set before QApplication is constructed, which loads the plugin; a value
    // from the caller's environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application and the windows, so it is destroyed, and its folder removed,
    // after them.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toLocal8Bit());
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    if (qEnvironmentVariableIsEmpty("TERVO_DATA_DIR"))
        qputenv("TERVO_DATA_DIR", QByteArray(TERVO_SOURCE_DIR) + "/data");
    QApplication app(argc, argv);
    RegisterSuiteMetaTypes();
    const QString root = home.path() + QStringLiteral("/work");

    // The profile: 20 documents of 2,000 lines, three projects of 20 members.
    constexpr int kDocuments = 20;
    {
        ToolEditor editor;
        editor.RestoreWindowSettings(kProfile, 0, {}, false);
        for (int p = 0; p < 3; ++p) {
            QStringList members;
            for (int m = 0; m < 20; ++m) {
                const QString name = QStringLiteral("m%1.vxr").arg(m);
                WriteFile(root + QStringLiteral("/p%1/").arg(p) + name, ProgramText(100, m));
                members << name;
            }
            // arg() replaces both %1 markers, so project 2 becomes p2/p2.mcp, beside the members
            // just written.
            editor.Explorer()->OpenProjects(
                WriteProject(root + QStringLiteral("/p%1/p%1.mcp").arg(p), members));
        }
        for (int d = 0; d < kDocuments; ++d)
            editor.Manager()->OpenDocument(CVxrInfo(
                WriteFile(root + QStringLiteral("/doc%1.vxr").arg(d), ProgramText(2000, d)),
                QString()));
        ConnectionEntry entry;
        entry.window = 1;
        // Saved while the documents are still open; the discard comes after.
        editor.SaveWindowSettings(kProfile, 0, {entry}, true);
        editor.Manager()->OnCloseAllFilesDiscard();
    }
    {
        // Started before the window is constructed, so construction counts towards the restore.
        QElapsedTimer timer;
        timer.start();
        ToolEditor editor;
        editor.SetViewState(CTervoTool::ViewHidden);
        editor.RestoreWindowSettings(kProfile, 0, {}, true);
        editor.resize(1000, 700);
        editor.show();
        editor.SetViewState(CTervoTool::ViewShown);
        FrameEditor* current = editor.Manager()->CurrentDocument();
        // repaint() paints at once, where update() would only queue the painting.
        if (current) current->TextEdit()->viewport()->repaint();
        QApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        std::printf("restore %d documents (2,000 lines) and 3 projects of 20: %.1f ms "
                    "(%.1f ms per document; open tabs %d)\n",
                    kDocuments, ms, ms / kDocuments, editor.Tabs()->count());
        // Runs after the time is taken, so work still queued by the restore stays out of the
        // figure.
        Settle(200);
        editor.Manager()->OnCloseAllFilesDiscard();
    }

    // The build: 50 members, 10,000 lines.
    {
        ToolEditor editor;
        QStringList members;
        for (int m = 0; m < 50; ++m) {
            const QString name = QStringLiteral("b%1.vxr").arg(m);
            WriteFile(root + QStringLiteral("/build/") + name, ProgramText(200, m));
            members << name;
        }
        editor.Explorer()->OpenProjects(
            WriteProject(root + QStringLiteral("/build/big.mcp"), members));
        // All five runs use one editor, so later builds find the target of the earlier ones.
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QString target = editor.BuildProject();
            runs.push_back(timer.nsecsElapsed() / 1e6);
            if (target.isEmpty()) std::fprintf(stderr, "the build failed\n");
        }
        std::printf("build of 50 members, 10,000 lines: %.1f ms (median of 5)\n", Median(runs));
    }

    // The explorer: 20 projects of 50 members.
    {
        // The explorer stands alone here, and its members exist only as names in the project
        // files.
        FrameProject explorer;
        for (int p = 0; p < 20; ++p) {
            QStringList members;
            for (int m = 0; m < 50; ++m)
                members << QStringLiteral("x%1.vxr").arg(m);
            explorer.OpenProjects(
                WriteProject(root + QStringLiteral("/tree/t%1.mcp").arg(p), members));
        }
        explorer.show();
        std::vector<double> runs;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer timer;
            timer.start();
            explorer.ShowProjectProperties(QStringLiteral("/not/open.mcp"));  // rebuilds only
            runs.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("explorer rebuild, 20 projects of 50 members: %.2f ms (median of 20)\n",
                    Median(runs));
    }
    return 0;
}
