#pragma once
// Notes whether a write to the settings file failed while it is in force, so that the window
// that saved tells its user once, in its own words, however many writes one save makes (a
// profile save writes the launcher's keys, then every container's and every tool's). Checks
// nest: a save that runs inside another (the Profile Manager asks the launcher to save) leaves
// the telling to the outermost check. GUI thread only, like every settings writer.

class SettingsWriteCheck
{
public:
    SettingsWriteCheck();
    ~SettingsWriteCheck();
    SettingsWriteCheck(const SettingsWriteCheck&) = delete;
    SettingsWriteCheck& operator=(const SettingsWriteCheck&) = delete;

    // A write failed since this check began.
    bool Failed() const;
    // No other check was in force when this one began: it is the one to tell the user.
    bool IsOutermost() const { return m_outermost; }

    // Called by every settings write that the file did not take.
    static void NoteFailedWrite();
    // Failed writes since the program started (a batch compares two readings).
    static int FailedWriteCount();

private:
    int m_failuresAtStart;
    bool m_outermost;
};
