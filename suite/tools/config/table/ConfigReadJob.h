#pragma once
// Where the Configuration tool's reading job stands. The job reads hundreds of items, so it
// runs as single-shot steps in the GUI thread and yields to the event loop between them; this
// record holds its step, its cursors and what it found, and the rules that move it on. The
// window performs each step's exchanges.

#include <QList>

class ConfigReadJob
{
public:
    enum Step {
        StepStart = 0,  // reading begins: edits off, analog locks cleared
        StepCheckCommands = 1,
        StepOffline = 2,      // no commands possible: read-only looks only
        StepClear = 3,        // labels cleared; models without configuration stop here
        StepFormats = 4,      // user's number formats read, defaults written
        StepIdentify = 5,     // revision, serial number, identity, analog locks
        StepRows = 6,         // a batch of rows
        StepRemoveRows = 7,   // rows the controller does not know go
        StepFormatsBack = 8,  // user's number formats put back
        StepLoaded = 9,
        StepCancelled = 10,
        StepFinish = 11,  // edits on again; no further call
    };

    // Rows per batch; a serial line, or a batch that met a failed exchange, reads one.
    static constexpr int kBatchRows = 10;
    // Pause before the next step: serial lines are slow, and a failed exchange gets a breath.
    static constexpr int kSerialStepDelayMs = 5;
    static constexpr int kStepDelayMs = 1;
    static constexpr int kFailedStepDelayMs = 10;
    // From the device-info reload to the first step.
    static constexpr int kStartDelayMs = 100;

    static int NextStepDelayMs(bool serial, bool failed);
    // Models whose configuration the tool does not read (no model, operating-system mode).
    static bool HasNoConfiguration(int modelId);

    // Clears the lists and cursors when row reading begins.
    void StartRows();
    // The rows to remove, highest index first, each once.
    QList<int> RemovalOrder() const;

    Step step = StepStart;
    bool running = false;          // a chain of steps is scheduled or under way
    bool oddChannelLock = false;   // odd "AQ" channels are read-only
    bool evenChannelLock = false;  // even "AQ" channels are read-only
    QList<int> deferredRows;       // read after all others, in the order deferred
    QList<int> rowsToRemove;       // items this controller does not support
    int nextRow = 0;               // cursor over the rows
    int nextDeferredRow = 0;       // cursor over the deferred rows
    int completedJobs = 0;         // jobs run to their end, for whoever waits on one
};
