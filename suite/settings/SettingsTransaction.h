#pragma once
// Makes a save of settings all or nothing, and keeps the file whole on a full disk.
//
// A profile save removes the profile's group and writes it anew through many settings objects
// (the launcher's, each container's, each tool's): were one write of the middle to fail, the
// group would be gone from the file. And Qt's atomic write of a settings file commits a file
// whose write came up short (the disk filled up part-way) as if it were whole, so a failed
// write can replace the file with the first part of itself.
//
// While a transaction runs, every settings object works on a scratch copy of the file beside
// it. Commit checks that the copy on disk holds everything the batch wrote, and only then puts
// it in the file's place; a transaction that is not committed, or whose copy came out short,
// leaves the file exactly as it was. A transaction begun while another runs joins it: the
// outer one commits the whole batch. GUI thread only, like every settings writer.

#include <QString>

class SettingsTransaction
{
public:
    SettingsTransaction();
    ~SettingsTransaction();
    SettingsTransaction(const SettingsTransaction&) = delete;
    SettingsTransaction& operator=(const SettingsTransaction&) = delete;

    // Ends the transaction: true when every write since its start succeeded and (for the
    // outermost transaction) the checked copy replaced the settings file; false, with the file
    // untouched and the failure noted for the SettingsWriteCheck in force, otherwise.
    bool Commit();

private:
    bool StartCopy();
    bool CopyHoldsTheBatch() const;
    bool ReplaceFile();
    void End();

    bool m_joined;          // another transaction ran when this one began
    QString m_file;         // the settings file (a symbolic link's target)
    QString m_scratch;      // its copy, which the batch writes; empty once ended
    int m_failuresAtStart;  // failed writes counted before the transaction
    bool m_copied = false;  // the copy held the file as it was
};
