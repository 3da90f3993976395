#pragma once
// The Configuration tool: a table of the controller's configuration items, laid out and
// commanded by our "utility.xml", with an output pane for what the tool did and what failed,
// saving to the controller's non-volatile memory and firmware loading.

#include "framework/CReloadingTool.h"
#include "tools/config/backup/ConfigSnapshot.h"
#include "tools/config/backup/RestorePlan.h"
#include "tools/config/items/ConfigItem.h"
#include "tools/config/table/ConfigReadJob.h"

#include "client/channel/CTervoClient.h"
#include "common/TervoTypes.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <memory>

class HeldTableRepaints;
class QLineEdit;
class QSettings;
class QProgressBar;
class QTableWidgetItem;

namespace Ui {
class ToolSystem;
}

class ToolSystem : public CReloadingTool
{
    Q_OBJECT

public:
    // The controller-side wait of the burn commands never exceeds this (a 16-bit field that
    // the framework keeps at most this large).
    static constexpr int kMaxBurnWaitMs = 10000;
    // How much longer than the controller's wait the client waits for a burn's answer.
    static constexpr int kBurnReplyMarginMs = 2000;
    // The controller-side wait of ordinary commands.
    static constexpr int kCommandWaitMs = 500;

    explicit ToolSystem(QWidget* parent = nullptr);
    ~ToolSystem() override;

    int GetToolKind() const override;
    void SetClient(CTervoClient* client, CProcCommand* worker) override;
    void SetFloating(bool floating) override;
    void UpdateEnableState() override;
    void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                            bool write) override;
    void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                               bool read) override;

    // Appends the trimmed text as one line of the output pane.
    void AppendOutput(const QString& text);
    // Writes a failure line when the command failed: a negative result, or a reply that is
    // empty or holds '?' (then the controller's own error text is asked for).
    void ReportCommandFailure(const QString& title, TervoError result, const QString& command,
                              const QString& reply);
    // "<title> failed: CMD[<command>] Reply[<reply>] due to <error>"; shows the output pane
    // when there is an error text or the reply holds '?'.
    void WriteFailureLine(const QString& title, const QString& command, const QString& reply,
                          const QString& error);
    // The item may be written over the current connection.
    bool IsItemWritable(const ConfigItem& item) const;
    // Editable on white when the item may be written, else selectable on light gray.
    void ApplyItemCellStyle(QTableWidgetItem* cell, const ConfigItem& item) const;
    // The cell at row and column, made when missing; null outside the table.
    QTableWidgetItem* CellAt(int row, int column);
    // Ends the transfer bracket: commands allowed again, progress hidden.
    void EndAsyncOp();

    // Reads one row (all columns when column is -1) into the table; false when an exchange
    // with the controller failed.
    bool ReadTableRow(int row, int column = -1);
    // One record per channel of an array item (the "?" range asked of the controller).
    QList<ConfigItem> ExpandArrayItem(const ConfigItem& item);

    // What the reading job and the edits work on (the backup, export and restore read them).
    const QList<ConfigItem>& SpecialItems() const { return m_specialItems; }
    const QList<ConfigItem>& RowItems() const { return m_rowItems; }
    const ConfigReadJob& ReadJob() const { return m_job; }

public slots:
    void OnDevConnected() {}
    void OnReloadConfigData();
    void OnAsyncOpStart();
    void OnAsyncOpEnd();
    void OnAsyncMessage(QString text);
    void OnEndArrayDownload();
    void OnStartProgramDownload();
    void OnEndProgramDownload();
    void OnEndRestore();
    void OnFinishFirmwareDownload();
    void OnTableItemChanged(QTableWidgetItem* cell);
    void OnTableCurItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
    void OnReloadCurrentDeviceInfo() override;

private slots:
    void on_actionBackupFile_triggered();
    void on_actionParametersToVXR_triggered();
    void on_actionRestoreFile_triggered();
    void on_actionRefresh_triggered();
    void on_actionLoadFirmware_triggered();
    void on_actionBurnAll_triggered();
    void on_actionBurnProgram_triggered();
    void on_actionBurnVandA_triggered();
    void on_actionBurnParam_triggered();
    void on_actionConfigurationHelp_triggered();
    void on_TextOutput_customContextMenuRequested(const QPoint& position);
    void on_actionOutput_toggled(bool checked);
    void on_actionPreference_triggered();
    void on_EditVF_editingFinished();
    void on_EditPF_editingFinished();
    void on_EditLZ_editingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sends one burn command with the profile's burn wait; a failure shows a box titled `title`.
    void Burn(const char* command, const QString& title);
    // The cleaned reply of a command sent with the normal mode and wait.
    TervoError Exchange(const QString& command, QByteArray& reply);
    void ConnectTable(bool connect);
    // Starts the reading job after `delayMs`; a job under way starts again from its first
    // step instead, so that one chain of steps runs at a time.
    void StartReading(int delayMs);
    bool IsRemoteIoModel() const;
    // Whether ApplyItemCellStyle gives the item the writable look, and that look or the other:
    // a row's cells share one decision (it parses the connection string).
    bool IsStyledWritable(const ConfigItem& item) const;
    static void ApplyCellLook(QTableWidgetItem* cell, bool writable);
    // Exchanges of the reading job and the edits: a read, and a write of one special item.
    TervoError Read(const QString& command, QString& cleaned);
    bool ReadSucceeded(TervoError result, const QString& cleaned) const;
    // Sends a write and reports its failure under title; false when the exchange failed.
    bool Write(const QString& title, const QString& command);
    const ConfigItem* FindSpecial(const char* key) const;
    int FindRow(const QString& key, int before = -1) const;

    // The table for the current model, then the reading job 100 ms later.
    void BuildTable();
    void StyleTitleRow(int row, const ConfigItem& item, int axisLabels, int planeLabels,
                       int imaginaryLabels);
    // Steps of the reading job; each returns false when an exchange failed.
    void RunOfflineStep();
    bool RunClearStep();
    bool ReadNumberFormats();
    bool ReadIdentification();
    void ApplyChannelLocks(const QString& identity);
    bool ReadRowBatch();
    void RemoveUnsupportedRows();
    bool PutNumberFormatsBack(const char* titlePrefix);
    bool SetNumberFormatDefaults();
    void EndReading(const QString& line);
    void FinishReading();
    // While the reading job runs, the window stands still for it: the table repaints the rows
    // it fills a few times a second, not each cell at once, and the identification group keeps
    // its height while its labels are cleared and filled again, so that the table below neither
    // moves nor repaints whole twice a job. At the end the group fits its labels again.
    void HoldWindowStill(bool hold);
    // A progress bar repaints itself, and the window beneath it, at once whenever its value
    // moves: while the job reads, the bar moves at most once per repaint interval of the table,
    // and at once when `now` (the job's first and last value).
    void ShowReadProgress(int value, bool now = false);
    // Headers that size their sections to the contents, or keep the sizes they have: the
    // reading job fills hundreds of cells, step by step, and fits the columns once at its end.
    void SetHeadersFitContents(bool fit);
    // A number-format edit: writes the edit's text with item, reads it back into the edit.
    void WriteNumberFormat(const ConfigItem& item, QLineEdit* edit, int decimals);
    // Reads a number format into its edit; a reply that is not a finite number is reported
    // and leaves the edit as it was. The exchange's result.
    TervoError ReadNumberFormat(const ConfigItem& item, QLineEdit* edit, int decimals);
    // The value after an edit, as the controller answers it ("?" when it does not).
    QString ReadBack(const ConfigItem& item, int column);
    void RefreshDeadband(int column, const QString& feedbackText);

    // What the window shows, for the backup and the export.
    ConfigSnapshot TakeSnapshot() const;
    // The variables, arrays and program of the backup, read from the controller; what the
    // controller did not give is added to `missing`.
    void BackupVariables(QSettings& file, QStringList& missing);
    void BackupArrays(QSettings& file, QStringList& missing);
    void BackupProgram(QSettings& file, QStringList& missing);

    // The restore's steps. What the restore needs to know of the window, for its plan.
    RestoreTarget MakeRestoreTarget() const;
    // A backup that cannot be restored whole: what it holds that cannot be sent.
    void ReportRefusedBackup(const RestorePlan& plan);
    bool StopForRestore();
    void RunRestoreSteps(const QList<RestoreStep>& steps);
    // Frees, makes and downloads the checked arrays, then the program when chosen.
    void RestoreArrays(const QList<BackupArray>& arrays, bool program);
    // Sends one command of the restore; false (and reported under `title`) when it does not
    // succeed.
    bool RestoreSend(const QString& title, const QString& command);
    // Keeps what a failure left out of the controller, for the restore's last line.
    void NoteNotRestored(const QString& subject);
    void NoteArraysNotRestored();
    // The last line of a restore that ends without the program step, when anything failed.
    void ReportNotRestored();
    // Ends a transfer of the chain: the worker's code and text, with its own failure lines;
    // false when the transfer failed.
    bool EndChainTransfer(const char* failedWith, const char* failedReply, bool askLine);

    std::unique_ptr<Ui::ToolSystem> m_form;  // the window's widgets
    QProgressBar* m_progress = nullptr;      // in the status bar; transfer and reload progress
    QList<QMetaObject::Connection> m_transferConnections;  // worker progress, while a bracket runs
    QMetaObject::Connection m_doneConnection;              // the worker's end of a transfer
    QMetaObject::Connection m_itemChanged;                 // table edits reach OnTableItemChanged
    QString m_pendingProgram;                              // the program a restore downloads last
    QStringList m_downloadedArrays;    // the arrays the restore's array download writes
    QStringList m_notRestored;         // what failed to reach the controller in this restore
    QList<ConfigItem> m_specialItems;  // the "reserved" rows: number formats and echo
    QList<ConfigItem> m_rowItems;      // one record per table row, titles and blanks included
    ConfigReadJob m_job;               // where the reading job stands
    // The table repaints a few times a second while the job fills it, not once per cell.
    std::unique_ptr<HeldTableRepaints> m_heldTable;
    QElapsedTimer m_progressShown;  // since the bar last moved while the job reads
    int m_idMinimumHeight = -1;     // the identification group's own minimum while the job holds it
};
