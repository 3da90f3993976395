/*
 * Drives the tool through its own actions and buttons, found by object name, as a user would.
 * Start comes first, since the other helpers need the tool it returns or the page behind it. A run
 * then goes from Trigger to PressTune to WaitRunEnd, and only then does Values have the whole
 * recording to read.
 */
#pragma once
// The Tuner made by its container for a page connected to the simulator, with what its tests
// share: choosing a page, pressing Tune, waiting for the run's end, the plot's traces.
#include "support/suite/endtoend/ToolFixture.h"

#include "tools/tuner/ToolTuner.h"
#include "tools/tuner/trace/CPlotCurveInfo.h"
#include "tools/tuner/trace/TunerPlotArea.h"

#include "client/channel/CTervoClient.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "support/suite/framework/ModalAnswerer.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QStackedWidget>

class TunerEndToEndFixture : public ToolFixture
{
protected:
    static constexpr int kRunWaitMs = 120000;

    explicit TunerEndToEndFixture(Display display = Display::Offscreen) : ToolFixture(display) {}

    ToolTuner* Start(const QStringList& switches = {})
    {
        // Null when the simulator does not start, so tests assert on the result before using it.
        if (!StartSimulator(switches)) return nullptr;
        return StartTool<ToolTuner>(ToolKindTuner);
    }
    static void Trigger(ToolTuner* tuner, const char* action)
    {
        QAction* found = tuner->findChild<QAction*>(QLatin1String(action));
        // The assertion leaves only this helper, so the test itself carries on after a missing
        // action.
        ASSERT_NE(found, nullptr) << action;
        found->trigger();
    }
    // Tune on the page shown.
    static bool PressTune(ToolTuner* tuner)
    {
        QWidget* page =
            tuner->findChild<QStackedWidget*>(QStringLiteral("StackTuner"))->currentWidget();
        auto* buttons = page->findChild<QDialogButtonBox*>(QStringLiteral("ButtonOperation"));
        // A disabled Tune button gives false instead of a click that would do nothing.
        if (!buttons || !buttons->button(QDialogButtonBox::Ok)->isEnabled()) return false;
        buttons->button(QDialogButtonBox::Ok)->click();
        return true;
    }
    static bool WaitRunEnd(ToolTuner* tuner)
    {
        return WaitUntil([tuner] { return !tuner->IsTuning(); }, kRunWaitMs);
    }
    static QVector<double> Values(ToolTuner* tuner, int trace, bool overlay = false)
    {
        QVector<double> times, values;
        if (overlay)
            tuner->PlotArea()->TraceInfo(trace)->GetOverlayData(times, values);
        else
            tuner->PlotArea()->TraceInfo(trace)->GetPlotData(times, values);
        return values;
    }
    // What the controller answers now, cleaned.
    QByteArray Ask(const char* command)
    {
        QByteArray reply;
        Page()->GetClient()->SendCommand(QByteArray(command), reply);
        return reply;
    }
    void ChooseFile(const QString& path)
    {
        // Call this before the action that opens the dialog. The path is captured by value because
        // the answer runs after this method has returned.
        Answerer().AnswerWith([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << dialog->windowTitle().toStdString();
            files->selectFile(path);
            // QFileDialog::accept is protected, so it is invoked by name.
            QMetaObject::invokeMethod(files, "accept");
        });
    }
};
