/*
 * Shows a controller's configuration as an editable table and moves it to and from files.
 * BuildTable() makes the rows; OnReloadConfigData() then fills them as a state machine driven by
 * single-shot timers. m_rowItems runs parallel to the table's rows, and ConnectTable() mutes
 * itemChanged so that the code's own cell writes are not taken for edits. While values are read,
 * the controller is held at default number formats and the three edits keep the user's own until
 * they are put back. A restore is a second chain: commands, array download, program download, then
 * a refresh.
 */
#include "tools/config/ToolSystem.h"

#include "ui_ToolSystem.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/records/ConnectionAddress.h"
#include "client/transfer/CProcCommand.h"
#include "common/ProtocolCodes.h"
#include "data/commands/HelpRequestText.h"
#include "framework/CHelpLauncher.h"
#include "framework/ToolKind.h"
#include "tools/config/backup/BackupFileReader.h"
#include "tools/config/backup/BackupFileSave.h"
#include "tools/config/backup/ConfigBackupWriter.h"
#include "tools/config/backup/ConfigExporter.h"
#include "tools/config/backup/DlgBackupOption.h"
#include "tools/config/backup/RestorePlan.h"
#include "client/transfer/CVxrCompress.h"
#include "tools/config/ConfigDefinitionLoader.h"
#include "tools/config/table/ConfigTableLayout.h"
#include "tools/config/table/HeldTableRepaints.h"
#include "settings/ProfileFolders.h"
#include "settings/SettingsAccess.h"
#include "settings/ToolSettings.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QSettings>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableWidgetItem>
#include <QTimer>

#include <cmath>

namespace {

const QString kSettingsKey = QStringLiteral("Configuration");
const QString kWindowsArray = QStringLiteral("Windows");
const QString kOutputKey = QStringLiteral("Output");
const QString kHelpTopic = QStringLiteral("MENU:CONFIGURATION");
constexpr int kHelpMenuRequest = 1;
constexpr int kPreferencesPage = 10;
constexpr int kProgressStretch = 100;
constexpr int kRefreshDelayMs = 200;
// The steps at the end of a restore follow one another this far apart.
constexpr int kChainStepDelayMs = 100;
const QColor kWritableBackground(Qt::white);
const QColor kReadOnlyBackground(Qt::lightGray);
const QColor kHeadingText(Qt::black);

const QString kDownloadFirmwareTitle = QStringLiteral("Download Firmware");

// The number formats the tool reads values in, and the defaults it holds them at meanwhile.
const QString kDefaultVariableFormat = QStringLiteral("10.4");
const QString kDefaultPositionFormat = QStringLiteral("10.0");
const QString kDefaultLeadingZeros = QStringLiteral("1");

// Columns and labels of a table before the model is known.
constexpr int kOfflineColumns = 8;
constexpr int kOfflinePlaneLabels = 2;
constexpr int kOfflineImaginaryLabels = 2;
// Progress counts three steps beside the rows: formats, identification, the end.
constexpr int kProgressExtraSteps = 3;

constexpr int kRemoteIoModelId = 0x41;
constexpr int kGeneralModelId = 0x24;
const QLatin1String kAnalogInputsLine("analog inputs");
const QLatin1String kTwelveBitRange("12 bits range 0 to 5");
const QLatin1String kRevisionFamily("VXR7");

// Ctrl-R and Ctrl-V with a carriage return; kRevisionText is the printable form used in failure
// lines.
const QByteArray kRevisionCommand("\x12\x16\r");
const QString kRevisionText = QStringLiteral("^R^V");

QString Cleaned(const QByteArray& reply)
{
    return CleanReply(reply, true, false);
}

// A cell's integer; text that is not a number counts as 0.
int IntegerOf(const QString& text)
{
    // Going through double lets a reply such as "8.0000" count as 8, where toInt() would give 0.
    // The cast drops the fraction, so "-0.5" becomes 0 and does not pass for negative in the
    // feedback tests.
    return static_cast<int>(text.trimmed().toDouble());
}

// A number format as the edits show it: with `decimals` decimals, or its whole part.
QString WithDecimals(double value, int decimals)
{
    if (decimals > 0) return QString::number(value, 'f', decimals);
    // trunc(-0.4) is negative zero, which could print as "-0". It compares equal to 0.0, so the
    // next line swaps it for plain zero.
    const double whole = std::trunc(value);
    return QString::number(whole == 0.0 ? 0.0 : whole, 'f', 0);
}

const QString kNotANumberReply = QStringLiteral("The reply is not a number");

}  // namespace

// Builds the window around the generated form. The members that refer to its widgets come after
// setupUi(), which creates them, and the redock action, the toolbar and the output dock start
// hidden until SetFloating() or the output action shows them.
ToolSystem::ToolSystem(QWidget* parent) : CReloadingTool(parent), m_form(new Ui::ToolSystem)
{
    m_form->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon/Device_Configuration.png")));
    m_progress = new QProgressBar;
    m_progress->setRange(0, 100);
    m_form->statusBar->addWidget(m_progress, kProgressStretch);
    m_progress->hide();
    m_heldTable = std::make_unique<HeldTableRepaints>(m_form->TableData);
    connect(m_form->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    connect(m_form->TableData, &QTableWidget::currentItemChanged, this,
            &ToolSystem::OnTableCurItemChanged);
    ConnectTable(true);
    m_form->DockOutput->installEventFilter(this);
    m_form->actionRedock->setVisible(false);
    m_form->ToolBar->setVisible(false);
    m_form->DockOutput->hide();
    UpdateEnableState();
}

ToolSystem::~ToolSystem()
{
    // The helper refers to the table, so it goes while the table still exists; the child widgets
    // are destroyed only later, by the QWidget base.
    m_heldTable.reset();
    // Widgets can still emit while the base destructor takes them down. By then the ToolSystem
    // part of this object is gone, so its slots are cut off here.
    ConnectTable(false);
    disconnect(m_form->TableData, nullptr, this, nullptr);
    m_form->DockOutput->removeEventFilter(this);
}

int ToolSystem::GetToolKind() const
{
    return ToolKindConfiguration;
}

// The old client is disconnected before the base class takes the new one, and the new one is
// connected afterwards, so a client that was replaced no longer reaches OnDevConnected(). Null is
// accepted on both sides.
void ToolSystem::SetClient(CTervoClient* client, CProcCommand* worker)
{
    if (m_client) disconnect(m_client, &CTervoClient::ChannelConnected, this, nullptr);
    CReloadingTool::SetClient(client, worker);
    if (m_client)
        connect(m_client, &CTervoClient::ChannelConnected, this, &ToolSystem::OnDevConnected);
}

void ToolSystem::SetFloating(bool floating)
{
    CReloadingTool::SetFloating(floating);
    m_form->actionRedock->setVisible(floating);
    m_form->ToolBar->setVisible(floating);
}

// Covers the actions that need the controller. Output, help and preferences are left alone here,
// as they work on the window only.
void ToolSystem::UpdateEnableState()
{
    const bool possible = IsCmdEnabled();
    for (QAction* action :
         {m_form->actionBackupFile, m_form->actionRestoreFile, m_form->actionParametersToVXR,
          m_form->actionRefresh, m_form->actionLoadFirmware})
        action->setEnabled(possible);
    m_form->menuBurn_EEPROM->setEnabled(possible);
}

// A switch, not a counter: the stored connection tells whether the slot is attached, so a repeated
// true does not attach it twice, which would send each edit twice. One call with true ends any
// number of earlier calls with false, so a method that mutes the table and calls another that does
// the same gets it back live.
void ToolSystem::ConnectTable(bool connectIt)
{
    if (connectIt) {
        if (!m_itemChanged)
            m_itemChanged = connect(m_form->TableData, &QTableWidget::itemChanged, this,
                                    &ToolSystem::OnTableItemChanged);
    } else {
        disconnect(m_itemChanged);
        m_itemChanged = {};
    }
}

// Output pane and failure lines.

void ToolSystem::AppendOutput(const QString& text)
{
    m_form->TextOutput->appendPlainText(text.trimmed());
}

void ToolSystem::OnAsyncMessage(QString text)
{
    // simplified() folds a status of several lines into one line of the output pane.
    AppendOutput(text.simplified());
}

// Sorts an exchange into three cases. A negative result is a failure of the communication and is
// put into words from its code. A '?' or an empty reply means the controller did not accept the
// command, so the client is asked for the error text. Anything else was a success and writes
// nothing: result 0 with reply "12" returns without a line.
void ToolSystem::ReportCommandFailure(const QString& title, TervoError result,
                                      const QString& command, const QString& reply)
{
    QString error;
    if (result < 0) {
        error = ErrorWithReply(result, QByteArray());
    } else if (reply.contains(QLatin1Char('?')) || reply.isEmpty()) {
        if (m_client) m_client->QueryErrorText(error);
        error = error.simplified();
    } else {
        return;
    }
    WriteFailureLine(title, command, reply, error);
}

void ToolSystem::WriteFailureLine(const QString& title, const QString& command,
                                  const QString& reply, const QString& error)
{
    AppendOutput(title.simplified() + QStringLiteral(" failed: CMD[") + command.simplified() +
                 QStringLiteral("] Reply[") + reply.simplified() + QStringLiteral("] due to ") +
                 error.simplified());
    // The pane opens by itself only when there is something to act on, a reason or a '?' in the
    // reply. Ticking the action is enough, as on_actionOutput_toggled() shows the dock.
    if (!error.isEmpty() || reply.contains(QLatin1Char('?')))
        m_form->actionOutput->setChecked(true);
}

// Attached by its name in setupUi(), like the other slots that start with on_; renaming the slot
// or the widget cuts the link without a compile error.
void ToolSystem::on_TextOutput_customContextMenuRequested(const QPoint& position)
{
    QPlainTextEdit* output = m_form->TextOutput;
    QMenu menu(this);
    if (output->textCursor().hasSelection())
        menu.addAction(tr("Copy"), output, &QPlainTextEdit::copy);
    menu.addAction(tr("Select All"), output, &QPlainTextEdit::selectAll);
    menu.addAction(tr("Clear"), output, &QPlainTextEdit::clear);
    menu.exec(output->mapToGlobal(position));
}

void ToolSystem::on_actionOutput_toggled(bool checked)
{
    m_form->DockOutput->setVisible(checked);
}

bool ToolSystem::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the dock by its own button goes past actionOutput, so the action is unticked here to
    // stay in step. The event still goes on to the base, and the dock closes as usual.
    if (watched == m_form->DockOutput && event->type() == QEvent::Close)
        m_form->actionOutput->setChecked(false);
    return CReloadingTool::eventFilter(watched, event);
}

// Writability and cell looks.

bool ToolSystem::IsItemWritable(const ConfigItem& item) const
{
    // Whether an item may be written depends on the link as well as on the item: with netEnable
    // false and usbEnable true the same row is grey over Ethernet and white over USB. A missing
    // connection or a read-only item settles the matter before the address is looked at.
    if (!m_client || !m_client->IsConnected() || item.readOnly) return false;
    ConnectionAddress address;
    // An address that cannot be parsed does not lock the item, and neither does a kind of link
    // that none of the tests below recognises.
    if (!address.Parse(m_client->GetConnectionInfo().connection)) return true;
    if (address.IsEthernet()) return item.netEnable;
    if (address.IsPci()) return item.pciEnable;
    if (address.IsSerial()) return item.serEnable;
    if (address.IsUsb()) return item.usbEnable;
    return true;
}

void ToolSystem::ApplyItemCellStyle(QTableWidgetItem* cell, const ConfigItem& item) const
{
    if (cell) ApplyCellLook(cell, IsStyledWritable(item));
}

// Decides the look of a cell, which can be more generous than IsItemWritable(): with the client
// connected but commands disabled, the flags for each kind of link are left out and only readOnly
// counts. An edit made in that state sends nothing, because OnTableItemChanged() returns early.
bool ToolSystem::IsStyledWritable(const ConfigItem& item) const
{
    if (IsCmdEnabled()) return IsItemWritable(item);
    return m_client && m_client->IsConnected() && !item.readOnly;
}

void ToolSystem::ApplyCellLook(QTableWidgetItem* cell, bool writable)
{
    // Both looks stay selectable, since choosing a cell is what loads its help topic, for
    // read-only rows too.
    const Qt::ItemFlags flags = writable
                                    ? Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled
                                    : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Each change tells the table and its view; a refresh mostly finds the look in place.
    if (cell->flags() != flags) cell->setFlags(flags);
    cell->setBackground(QBrush(writable ? kWritableBackground : kReadOnlyBackground));
}

// Gives the cell at a position and creates an empty one where the table has none yet. Null comes
// back only for a position outside the table, so callers that keep within its bounds use the
// result without a test.
QTableWidgetItem* ToolSystem::CellAt(int row, int column)
{
    QTableWidget* table = m_form->TableData;
    if (row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount())
        return nullptr;
    QTableWidgetItem* cell = table->item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem(QString());
        table->setItem(row, column, cell);  // the table owns it
    }
    return cell;
}

// The transfer bracket.

void ToolSystem::OnAsyncOpStart()
{
    // Opens the transfer bracket: commands are asked off, the bar is shown and the worker's
    // progress signals are connected. Each start needs one matching end through OnAsyncOpEnd() or
    // EndAsyncOp(), on the failure paths too, or commands would stay off.
    if (m_client) emit m_client->FireRequestEnableCmd(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->show();
    if (!m_worker) return;
    // Kept in a list so that EndAsyncOp() can cut exactly these. Left in place they would add up,
    // and the second transfer would print each status line twice.
    m_transferConnections
        << connect(m_worker, &CProcCommand::FireSetTotalSize, m_progress, &QProgressBar::setMaximum)
        << connect(m_worker, &CProcCommand::FireDataSent, m_progress, &QProgressBar::setValue)
        << connect(m_worker, &CProcCommand::FireUpdateStatus, this, &ToolSystem::OnAsyncMessage);
}

// Undoes OnAsyncOpStart() without reporting anything. It is called directly where a transfer could
// not be started, because the caller then writes its own message.
void ToolSystem::EndAsyncOp()
{
    if (m_client) emit m_client->FireRequestEnableCmd(true);
    m_progress->hide();
    for (const QMetaObject::Connection& connection : m_transferConnections)
        disconnect(connection);
    m_transferConnections.clear();
}

// Ends a transfer that did run: a negative result code is written to the output pane before the
// bracket is closed.
void ToolSystem::OnAsyncOpEnd()
{
    if (m_client && m_worker && m_worker->ResultCode() < 0) {
        AppendOutput(QStringLiteral("Process failed with error ") +
                     ErrorWithReply(m_worker->ResultCode(), m_worker->ResultText().toLatin1()));
    }
    EndAsyncOp();
}

// Refresh, burn and firmware.

void ToolSystem::on_actionRefresh_triggered()
{
    // Showing the bar can change the layout of the window, so it is bracketed by the signals that
    // save and restore the window's position.
    emit FireBackupWindowPos();
    m_progress->show();
    emit FireRestoreWindowPos();
    StartReading(kRefreshDelayMs);
}

// Starts the reading job, or sends a running one back to its first step. A running job already has
// its timer chain, so setting the step is enough and the next tick picks it up; a second timer
// would drive the same state machine twice at once.
void ToolSystem::StartReading(int delayMs)
{
    if (m_job.running) {
        m_job.step = ConfigReadJob::StepStart;
        return;
    }
    m_job.running = true;
    QTimer::singleShot(delayMs, this, &ToolSystem::OnReloadConfigData);
}

void ToolSystem::on_actionBurnParam_triggered()
{
    Burn("BN\r", QStringLiteral("Burn Parameters"));
}

void ToolSystem::on_actionBurnProgram_triggered()
{
    Burn("BP\r", QStringLiteral("Burn Program"));
}

void ToolSystem::on_actionBurnVandA_triggered()
{
    Burn("BV\r", QStringLiteral("Burn Variables and Arrays"));
}

// The three burns run one after the other. Each shows its own box on failure, and a failed one
// does not keep the next from being tried.
void ToolSystem::on_actionBurnAll_triggered()
{
    on_actionBurnParam_triggered();
    on_actionBurnProgram_triggered();
    on_actionBurnVandA_triggered();
}

void ToolSystem::Burn(const char* command, const QString& title)
{
    if (!IsCmdEnabled()) return;
    const ToolSettings settings = LoadToolSettings(m_settingsGroup);
    // A setting outside 0 to kMaxBurnWaitMs is pulled to the nearer end, so a stored -5 becomes 0.
    const int wait = qBound(0, settings.TimeBurnTimeout, kMaxBurnWaitMs);
    // Writing the memory takes longer than the client's ordinary 5 s limit allows: the
    // client's own wait runs a margin beyond the controller's.
    quint8 replyMode = 0;
    QByteArray reply;
    const TervoError result =
        m_client->SendRaw(tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_NORMAL, QByteArray(command),
                          replyMode, reply, wait, wait + kBurnReplyMarginMs);
    if (result < 0)
        QMessageBox::critical(this, title, ErrorWithReply(result, reply), QMessageBox::Ok);
    else if (reply.contains('?'))
        QMessageBox::critical(this, title, tr("Burn command returned ?"), QMessageBox::Ok);
}

void ToolSystem::on_actionLoadFirmware_triggered()
{
    if (!IsCmdEnabled()) {
        QMessageBox::critical(this, kDownloadFirmwareTitle,
                              tr("Communication to device is disabled"), QMessageBox::Ok);
        return;
    }
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open Firmware File"), LastFirmware(m_settingsGroup),
                                     tr("HEX Files (*.hex);;Binary Files (*.bin)"));
    if (path.isEmpty()) return;
    // Remembered as soon as the file is chosen, so the next dialog starts there even when this
    // download fails.
    SetLastFirmware(m_settingsGroup, path);
    OnAsyncOpStart();
    // One member serves the firmware, array and program transfers in turn. It is connected before
    // the start, so an early finish is not missed, and it must be disconnected at each end;
    // otherwise FireProcessDone of the next transfer would run this slot as well.
    m_doneConnection = connect(m_worker, &CProcCommand::FireProcessDone, this,
                               &ToolSystem::OnFinishFirmwareDownload);
    // A refused start is undone on the spot, since the finishing slot is where the bracket would
    // otherwise be closed.
    if (!m_worker->StartFirmwareDownload(m_client, path, false)) {
        EndAsyncOp();
        disconnect(m_doneConnection);
        QMessageBox::critical(this, kDownloadFirmwareTitle,
                              tr("Unable to start firmware download process"), QMessageBox::Ok);
    }
}

void ToolSystem::OnFinishFirmwareDownload()
{
    // A failed download is said, not left for the user to guess from the progress lines.
    OnAsyncOpEnd();
    disconnect(m_doneConnection);
}

// Help, preferences and the saved setting.

void ToolSystem::on_actionConfigurationHelp_triggered()
{
    m_helpLauncher->ShowHelp(
        BuildHelpRequest(ToolKindKey(GetToolKind()), QString(), kHelpMenuRequest, kHelpTopic));
}

void ToolSystem::on_actionPreference_triggered()
{
    emit FireRequestPropertyWindow(kPreferencesPage, QPoint(0, 0));
}

void ToolSystem::OnTableCurItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous)
{
    Q_UNUSED(previous);
    if (!current) return;
    const int row = current->row();
    // The list and the table can differ for a moment: RemoveUnsupportedRows() shortens m_rowItems
    // first, and taking out the table row can then change the current cell. This slot is not muted
    // by ConnectTable(), so the row is checked against the list.
    if (row < 0 || row >= m_rowItems.size()) return;
    const QString helpKey = m_rowItems.at(row).helpKey;
    if (!helpKey.isEmpty()) OnAutoLoadHelp(HelpTopic, helpKey);
}

void ToolSystem::SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                    bool write)
{
    CReloadingTool::SaveWindowSettings(group, index, entries, write);
    if (!write) return;
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(kSettingsKey);
    // The size is given up front. Without it QSettings would take it from the highest index
    // written, and saving window 0 alone would record an array of one entry for a group with
    // several windows.
    settings.beginWriteArray(kWindowsArray, entries.size());
    settings.setArrayIndex(index);
    settings.setValue(kOutputKey, m_form->actionOutput->isChecked());
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

void ToolSystem::RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                       bool read)
{
    CReloadingTool::RestoreWindowSettings(group, index, entries, read);
    if (!read) return;
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(kSettingsKey);
    settings.beginReadArray(kWindowsArray);
    settings.setArrayIndex(index);
    // The present state is the default, so a missing key leaves the pane as it is.
    const bool shown = settings.value(kOutputKey, m_form->actionOutput->isChecked()).toBool();
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
    m_form->actionOutput->setChecked(shown);
    // setChecked() emits toggled only on a change, so the dock is also set directly; action and
    // dock then agree in either case.
    m_form->DockOutput->setVisible(shown);
}

// Building the table.

void ToolSystem::OnReloadCurrentDeviceInfo()
{
    // The rows are built before the job starts, because the job walks m_rowItems. If a job is
    // already running, StartReading() sends it back to its first step, so it begins again on the
    // new rows.
    BuildTable();
    CReloadingTool::OnReloadCurrentDeviceInfo();
    StartReading(ConfigReadJob::kStartDelayMs);
}

// Finds how many channels a row stands for. With arrayType "?" the controller is asked: a reply of
// "7.0000" makes lastChannel 7. Without a query, with commands disabled, or with a reply that is
// no number, it stays 0 and the free function works from the item and the model.
QList<ConfigItem> ToolSystem::ExpandArrayItem(const ConfigItem& item)
{
    int lastChannel = 0;
    if (item.arrayType == QLatin1String("?") && !item.arrayQuery.isEmpty() && IsCmdEnabled()) {
        QString cleaned;
        Read(item.arrayQuery + QLatin1Char('\r'), cleaned);
        lastChannel = IntegerOf(cleaned);
    }
    // The leading :: is needed, as the method's own name hides the free function inside the class.
    return ::ExpandArrayItem(item, m_controller, lastChannel);
}

// Rebuilds the rows, headings and labels from the definitions and the model. Apart from the
// channel queries of ExpandArrayItem() nothing is read from the controller here; the values come
// later from the reading job.
void ToolSystem::BuildTable()
{
    ConnectTable(false);
    QTableWidget* table = m_form->TableData;
    table->clear();
    table->setRowCount(0);
    m_specialItems.clear();
    m_rowItems.clear();
    for (QLabel* label :
         {m_form->LabelID, m_form->LabelID2, m_form->LabelSerial, m_form->LabelVersion})
        label->clear();
    m_form->CheckEcho->setChecked(false);
    for (QLineEdit* edit : {m_form->EditLZ, m_form->EditPF, m_form->EditVF}) {
        edit->clear();
        // The edits stay locked until ReadNumberFormats() has asked for the value, because their
        // text is what PutNumberFormatsBack() later sends to the controller.
        edit->setEnabled(false);
    }
    m_form->CheckEcho->setEnabled(false);

    const QList<ConfigItem> definitions = ReadConfigDefinitions();
    const QString revision = m_connectionStatus.revision;
    // The reserved section, with the number formats among its items, is kept apart from the rows.
    // FindSpecial(), the backup and the restore work on this list.
    m_specialItems = ReadDisplayRows(m_controller, revision, ConfigKindReserved, definitions);
    const bool connected = IsClientConnected();
    // This order is the order of the sections in the table from top to bottom.
    for (const int section :
         {ConfigKindAxis, ConfigKindPlane, ConfigKindImaginary, ConfigKindSystem}) {
        for (const ConfigItem& row :
             ReadDisplayRows(m_controller, revision, section, definitions)) {
            // Only axis and system rows can stand for several channels. Offline they stay single
            // rows, since the real model and its channel count are not known yet.
            const bool expands = section == ConfigKindAxis || section == ConfigKindSystem;
            if (expands && connected && !row.arrayType.isEmpty())
                m_rowItems += ExpandArrayItem(row);
            else
                m_rowItems << row;
        }
    }

    int columns = kOfflineColumns;
    int axisLabels = kOfflineColumns;
    int planeLabels = kOfflinePlaneLabels;
    int imaginaryLabels = kOfflineImaginaryLabels;
    // The table is as wide as its widest section. With maxAxis 1, maxPlane 2 and maxImagine 1,
    // columns starts at 1 and the plane test raises it to 2, so axis headings get one label and
    // plane headings two. A plane or imaginary count that does not exceed the columns found so far
    // leaves its label count at the default of 2.
    if (connected) columns = axisLabels = m_controller.maxAxis;
    if (m_controller.maxPlane > columns) columns = planeLabels = m_controller.maxPlane;
    if (m_controller.maxImagine > columns) columns = imaginaryLabels = m_controller.maxImagine;
    table->setColumnCount(columns);
    table->setRowCount(m_rowItems.size());

    QStringList headers;
    for (int row = 0; row < m_rowItems.size(); ++row) {
        const ConfigItem& item = m_rowItems.at(row);
        headers << item.text;
        if (item.kind == ConfigKindTitle) {
            StyleTitleRow(row, item, axisLabels, planeLabels, imaginaryLabels);
        } else if (item.kind == ConfigKindBlank) {
            // A blank row is drawn as one cell across the table; with a single column there is
            // nothing to join.
            if (columns > 1) table->setSpan(row, 0, 1, columns);
            QTableWidgetItem* cell = CellAt(row, 0);
            if (cell) {
                cell->setText(QString());
                cell->setFlags(Qt::NoItemFlags);
            }
        }
    }
    table->setVerticalHeaderLabels(headers);
    ConnectTable(true);
    SetHeadersFitContents(true);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

// Names the first `labels` columns and leaves the rest empty but just as grey, so the heading runs
// across the whole table. A plane heading with 2 labels in a table of 8 columns names columns 0
// and 1 and blanks 2 to 7. An unknown section gets no label at all.
void ToolSystem::StyleTitleRow(int row, const ConfigItem& item, int axisLabels, int planeLabels,
                               int imaginaryLabels)
{
    QTableWidget* table = m_form->TableData;
    int labels = 0;
    if (item.section == ConfigKindSystem) labels = 1;
    if (item.section == ConfigKindAxis) labels = axisLabels;
    if (item.section == ConfigKindPlane) labels = planeLabels;
    if (item.section == ConfigKindImaginary) labels = imaginaryLabels;
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* cell = CellAt(row, column);
        QString text;
        if (column < labels) {
            text = item.section == ConfigKindSystem
                       ? QStringLiteral("Data")
                       : QStringLiteral("Axis ") + ConfigAxisLetter(item.section, column);
        }
        cell->setText(text);
        cell->setBackground(QBrush(kReadOnlyBackground));
        // A heading, though not selectable: drawn in the normal text colour, not greyed out.
        cell->setForeground(QBrush(kHeadingText));
        cell->setFlags(Qt::NoItemFlags);
    }
}

// Exchanges.

bool ToolSystem::IsRemoteIoModel() const
{
    return m_controller.flag == kRemoteIoModelId;
}

// One command and its cleaned reply; m_client must be set. The return value covers the exchange
// only: a command the controller refuses can come back with a result of 0 and a '?' in `cleaned`,
// so callers test both with ReadSucceeded().
TervoError ToolSystem::Read(const QString& command, QString& cleaned)
{
    QByteArray reply;
    const TervoError result =
        m_client->SendCommand(command.toLatin1(), reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    cleaned = Cleaned(reply);
    return result;
}

bool ToolSystem::ReadSucceeded(TervoError result, const QString& cleaned) const
{
    return result >= 0 && !cleaned.contains(QLatin1Char('?')) && !cleaned.isEmpty();
}

// Returns false only for a negative result, that is, a broken exchange. A command the controller
// refuses is reported but still gives true, so a model that does not know one of the number
// formats does not lose the whole reading job.
bool ToolSystem::Write(const QString& title, const QString& command)
{
    QByteArray reply;
    const TervoError result =
        m_client->SendCommand(command.toLatin1(), reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    const QString cleaned = Cleaned(reply);
    // Emptiness is tested on the raw reply, because cleaning may leave nothing of a good one.
    const bool written = result >= 0 && !cleaned.contains(QLatin1Char('?')) && !reply.isEmpty();
    if (!written) ReportCommandFailure(title, result, command, cleaned);
    return result >= 0;
}

// The pointer leads into m_specialItems and holds only until BuildTable() fills that list again.
// Null when the model has no such item.
const ConfigItem* ToolSystem::FindSpecial(const char* key) const
{
    for (const ConfigItem& item : m_specialItems) {
        if (item.key == QLatin1String(key)) return &item;
    }
    return nullptr;
}

// Gives the first row with this key, or -1. A `before` of 0 or more limits the search to the rows
// above it: with 5, rows 0 to 4 are looked at.
int ToolSystem::FindRow(const QString& key, int before) const
{
    const int end = before < 0 ? m_rowItems.size() : qMin(before, m_rowItems.size());
    for (int row = 0; row < end; ++row) {
        if (m_rowItems.at(row).key == key) return row;
    }
    return -1;
}

// The reading job.

void ToolSystem::OnReloadConfigData()
{
    // Each call runs one step, sets the next and arms a timer for it, so the event loop gets its
    // turn between steps and the window stays usable during a long load.
    bool failed = false;
    // The path is Start, CheckCommands, then Offline and Finish without commands, or else Clear,
    // Formats, Identify, Rows (repeated until all are read), RemoveRows, FormatsBack, Loaded and
    // Finish. A broken exchange from Formats on leads through Cancelled to Finish. StepFinish is
    // the one step that returns without arming the timer, which ends the chain.
    switch (m_job.step) {
    case ConfigReadJob::StepStart:
        HoldWindowStill(true);
        ConnectTable(false);
        SetHeadersFitContents(false);
        emit FireBackupWindowPos();
        // The locks belong to the controller last identified; ApplyChannelLocks() finds them anew.
        m_job.oddChannelLock = false;
        m_job.evenChannelLock = false;
        m_job.step = ConfigReadJob::StepCheckCommands;
        break;
    case ConfigReadJob::StepCheckCommands:
        m_job.step = IsCmdEnabled() ? ConfigReadJob::StepClear : ConfigReadJob::StepOffline;
        break;
    case ConfigReadJob::StepOffline:
        RunOfflineStep();
        m_job.step = ConfigReadJob::StepFinish;
        break;
    case ConfigReadJob::StepClear:
        failed = !RunClearStep();
        break;
    case ConfigReadJob::StepFormats:
        AppendOutput(QStringLiteral("Loading configuration data for ") + m_controller.name +
                     QStringLiteral("..."));
        // Formats count as 1 and identification as 2, then the rows follow: with 40 rows the bar
        // runs to 43.
        m_progress->setRange(0, m_rowItems.size() + kProgressExtraSteps);
        ShowReadProgress(0, true);
        m_progress->show();
        emit FireRestoreWindowPos();
        // Locked while the controller is at the default formats, so no edit can mix with the
        // reading. EndReading() enables both again.
        m_form->TableData->setEnabled(false);
        m_form->GroupSpecial->setEnabled(false);
        failed = !ReadNumberFormats();
        m_job.step = failed ? ConfigReadJob::StepCancelled : ConfigReadJob::StepIdentify;
        if (!failed) ShowReadProgress(1);
        break;
    case ConfigReadJob::StepIdentify:
        failed = !ReadIdentification();
        m_job.step = failed ? ConfigReadJob::StepCancelled : ConfigReadJob::StepRows;
        if (!failed) ShowReadProgress(2);
        break;
    case ConfigReadJob::StepRows:
        failed = !ReadRowBatch();
        break;
    case ConfigReadJob::StepRemoveRows:
        RemoveUnsupportedRows();
        m_job.step = ConfigReadJob::StepFormatsBack;
        break;
    case ConfigReadJob::StepFormatsBack:
        failed = !PutNumberFormatsBack("Restore original ");
        m_job.step = failed ? ConfigReadJob::StepCancelled : ConfigReadJob::StepLoaded;
        break;
    case ConfigReadJob::StepLoaded:
        EndReading(QStringLiteral("Configuration data for ") + m_controller.name +
                   QStringLiteral(" loaded"));
        break;
    case ConfigReadJob::StepCancelled:
        EndReading(QStringLiteral("Data loading cancelled"));
        break;
    case ConfigReadJob::StepFinish:
        FinishReading();
        return;
    }
    QTimer::singleShot(ConfigReadJob::NextStepDelayMs(IsSerialConnection(), failed), this,
                       &ToolSystem::OnReloadConfigData);
}

// Gives the cells their look without any exchange: the columns an item really has are styled by
// IsStyledWritable(), and those beyond its count are switched off.
void ToolSystem::RunOfflineStep()
{
    QTableWidget* table = m_form->TableData;
    for (int row = 0; row < m_rowItems.size(); ++row) {
        const ConfigItem& item = m_rowItems.at(row);
        const int count = ConfigColumnCount(item, m_controller);
        const bool writable = IsStyledWritable(item);
        for (int column = 0; column < table->columnCount(); ++column) {
            QTableWidgetItem* cell = CellAt(row, column);
            if (column < count)
                ApplyCellLook(cell, writable);
            else
                cell->setFlags(Qt::NoItemFlags);
        }
    }
}

// Empties what the last controller left in the edits and labels. A model without configuration
// takes a short way: only its revision is read, and the job goes straight to StepFinish. That
// passes by EndReading(), which is why the table and the format box stay disabled for it.
bool ToolSystem::RunClearStep()
{
    for (QLineEdit* edit : {m_form->EditLZ, m_form->EditPF, m_form->EditVF})
        edit->clear();
    for (QLabel* label :
         {m_form->LabelSerial, m_form->LabelVersion, m_form->LabelID, m_form->LabelID2})
        label->clear();
    if (!ConfigReadJob::HasNoConfiguration(m_controller.flag)) {
        m_job.step = ConfigReadJob::StepFormats;
        return true;
    }
    AppendOutput(QStringLiteral("No configuration data for ") + m_controller.name +
                 QStringLiteral("..."));
    m_form->TableData->setEnabled(false);
    m_form->GroupSpecial->setEnabled(false);
    QString cleaned;
    const TervoError result = Read(QString::fromLatin1(kRevisionCommand), cleaned);
    if (result >= 0 && !cleaned.isEmpty() && !cleaned.startsWith(QLatin1Char('?')))
        m_form->LabelVersion->setText(cleaned);
    else
        ReportCommandFailure(QStringLiteral("Get ") + kRevisionText, result, kRevisionText,
                             cleaned);
    m_job.step = ConfigReadJob::StepFinish;
    return result >= 0;
}

// Reads the user's formats into the edits, then sets each one to its default on the controller, so
// that the values read later have a known form. If the variable format is 8.2, EditVF shows "8.2"
// and the controller is sent 10.4; PutNumberFormatsBack() sends the 8.2 again at the end.
bool ToolSystem::ReadNumberFormats()
{
    struct Format {
        const char* key;
        QLineEdit* edit;
        int decimals;
        QString fallback;
    };
    const Format formats[] = {{"VF", m_form->EditVF, 1, kDefaultVariableFormat},
                              {"PF", m_form->EditPF, 1, kDefaultPositionFormat},
                              {"LZ", m_form->EditLZ, 0, kDefaultLeadingZeros}};
    // The variable format first: the others are read in whatever it is.
    QList<const ConfigItem*> order;
    // The pointers stay good because m_specialItems is not changed in this method.
    if (const ConfigItem* variable = FindSpecial("VF")) order << variable;
    for (const ConfigItem& item : m_specialItems) {
        if (item.key == QLatin1String("PF") || item.key == QLatin1String("LZ")) order << &item;
    }
    for (const ConfigItem* item : order) {
        for (const Format& format : formats) {
            if (item->key != QLatin1String(format.key)) continue;
            const TervoError result = ReadNumberFormat(*item, format.edit, format.decimals);
            // Only a broken exchange stops the job here. A refused or unreadable format has
            // already been reported by ReadNumberFormat().
            if (result < 0) return false;
            format.edit->setEnabled(true);
            if (!Write(QStringLiteral("Set default ") + item->key,
                       item->SetCommand(0, format.fallback)))
                return false;
        }
    }
    return true;
}

// Takes the controller to the default formats before a value is read back after an edit. A format
// whose edit already shows the default is skipped, as the controller holds it anyway.
bool ToolSystem::SetNumberFormatDefaults()
{
    // The two arrays go together by index, here and in PutNumberFormatsBack(), so a new format
    // needs its place in both.
    const std::pair<const char*, QLineEdit*> edits[] = {
        {"VF", m_form->EditVF}, {"PF", m_form->EditPF}, {"LZ", m_form->EditLZ}};
    const QString defaults[] = {kDefaultVariableFormat, kDefaultPositionFormat,
                                kDefaultLeadingZeros};
    for (const ConfigItem& item : m_specialItems) {
        for (int index = 0; index < 3; ++index) {
            if (item.key != QLatin1String(edits[index].first)) continue;
            if (edits[index].second->text().trimmed() == defaults[index]) continue;
            if (!Write(QStringLiteral("Set default ") + item.key,
                       item.SetCommand(0, defaults[index])))
                return false;
        }
    }
    return true;
}

// The other half of ReadNumberFormats() and SetNumberFormatDefaults(): sends what the user had.
// `titlePrefix` only words the failure line.
bool ToolSystem::PutNumberFormatsBack(const char* titlePrefix)
{
    const std::pair<const char*, QLineEdit*> edits[] = {
        {"VF", m_form->EditVF}, {"PF", m_form->EditPF}, {"LZ", m_form->EditLZ}};
    const QString defaults[] = {kDefaultVariableFormat, kDefaultPositionFormat,
                                kDefaultLeadingZeros};
    for (const ConfigItem& item : m_specialItems) {
        for (int index = 0; index < 3; ++index) {
            if (item.key != QLatin1String(edits[index].first)) continue;
            const QString user = edits[index].second->text().trimmed();
            // Must skip the same cases as SetNumberFormatDefaults(). With "10.4" in EditVF the
            // controller is at that value already and nothing is sent; with "8.2" the command goes
            // out.
            if (user == defaults[index]) continue;
            if (!Write(QLatin1String(titlePrefix) + item.key, item.SetCommand(0, user)))
                return false;
        }
    }
    return true;
}

// Asks for the revision, the serial number and the identity text in turn. Only a broken exchange
// ends the job; a refused question leaves its label without text and the next one is still asked.
// The revision has to come first, because ApplyChannelLocks() reads it from LabelVersion.
bool ToolSystem::ReadIdentification()
{
    QString cleaned;
    TervoError result = Read(QString::fromLatin1(kRevisionCommand), cleaned);
    if (result < 0 || cleaned.isEmpty() || cleaned.startsWith(QLatin1Char('?')))
        ReportCommandFailure(QStringLiteral("Get ") + kRevisionText, result, kRevisionText,
                             cleaned);
    else
        m_form->LabelVersion->setText(cleaned);
    if (result < 0) return false;

    result = Read(QStringLiteral("MG_BN\r"), cleaned);
    if (ReadSucceeded(result, cleaned))
        m_form->LabelSerial->setText(cleaned);
    else
        ReportCommandFailure(QStringLiteral("Get Serial Number"), result, QStringLiteral("MG_BN\r"),
                             cleaned);
    if (result < 0) return false;

    result = Read(QStringLiteral("ID\r"), cleaned);
    m_form->LabelID->clear();
    m_form->LabelID2->clear();
    if (result < 0) return false;
    if (ReadSucceeded(result, cleaned)) {
        const QStringList lines = cleaned.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QString left;
        QString right;
        // The lines are dealt to the two labels by turns: 0, 2 and 4 go left, 1, 3 and 5 go right.
        for (int index = 0; index < lines.size(); ++index)
            (index % 2 == 0 ? left : right) += lines.at(index) + QLatin1Char('\n');
        m_form->LabelID->setText(left.trimmed());
        m_form->LabelID2->setText(right.trimmed());
        ApplyChannelLocks(cleaned);
    } else {
        // Without an identity text the lock that rests on the revision can still be found.
        ApplyChannelLocks(QString());
    }
    m_job.StartRows();
    return true;
}

// Finds out which analog channels have a fixed range and makes their rows read-only. The result is
// kept twice: as flags in m_job, which edits, backup and restore look at, and as readOnly in the
// rows, which decides the look of the cells and whether an edit is sent.
void ToolSystem::ApplyChannelLocks(const QString& identity)
{
    if (IsRemoteIoModel()) {
        for (const QString& line : identity.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // A line such as "8 analog inputs=12 bits range 0 to 5" splits at the '=' into a name
            // and a description; the description sets the odd lock. The first line that names the
            // analog inputs decides, and later ones are not looked at.
            const QStringList parts = line.trimmed().split(QLatin1Char('='), Qt::SkipEmptyParts);
            if (parts.isEmpty() || !parts.at(0).contains(kAnalogInputsLine)) continue;
            if (parts.size() > 1 && parts.at(1).contains(kTwelveBitRange))
                m_job.oddChannelLock = true;
            break;
        }
    }
    if (m_controller.flag == kGeneralModelId) {
        const QString version = m_form->LabelVersion->text();
        const int at = version.indexOf(kRevisionFamily);
        // The family name must be followed directly by a '0': "VXR7012" sets the lock, "VXR7112"
        // does not. The length test keeps at() in range when the text ends with the family name.
        if (at >= 0 && at + kRevisionFamily.size() < version.size() &&
            version.at(at + kRevisionFamily.size()) == QLatin1Char('0'))
            m_job.evenChannelLock = true;
    }
    if (!m_job.oddChannelLock && !m_job.evenChannelLock) return;
    for (ConfigItem& item : m_rowItems) {
        // Negative for a row that is no analog range. Otherwise channel 3 becomes read-only under
        // oddChannelLock and channel 2 under evenChannelLock.
        const int channel = AnalogRangeChannel(item.key);
        if (channel < 0) continue;
        const bool odd = channel % 2 == 1;
        if ((odd && m_job.oddChannelLock) || (!odd && m_job.evenChannelLock)) item.readOnly = true;
    }
}

// Reads the next few rows within one timer tick and moves the job on when none are left. Rows put
// off in the main pass are read after it, from m_job.deferredRows.
bool ToolSystem::ReadRowBatch()
{
    const int rows = m_rowItems.size();
    // Over a serial line one row is taken for each tick, so the window is not held up for the
    // length of a whole batch.
    const int batch = IsSerialConnection() ? 1 : ConfigReadJob::kBatchRows;
    bool failed = false;
    // The bar moves to where the batch's last row took it.
    int progress = -1;
    // `read` counts only rows that were really asked for. A row that is put off goes round the
    // loop without counting, and the final else ends the loop when both lists are used up before
    // the batch is full.
    for (int read = 0; read < batch && !failed;) {
        if (m_job.nextRow < rows) {
            const int row = m_job.nextRow++;
            // The dead band reads right only once the feedback it depends on is known.
            if (IsRemoteIoModel() && m_rowItems.at(row).key == QLatin1String("DB") &&
                FindRow(QStringLiteral("AF"), row) < 0) {
                m_job.deferredRows << row;
                continue;
            }
            failed = !ReadTableRow(row);
            // Row 0 gives 1 + 3 - 1 - 0 = 3, which follows on from identification at 2. Deferred
            // rows are taken off here and counted when they are read.
            progress = m_job.nextRow + kProgressExtraSteps - 1 - m_job.deferredRows.size();
            ++read;
        } else if (m_job.nextDeferredRow < m_job.deferredRows.size()) {
            failed = !ReadTableRow(m_job.deferredRows.at(m_job.nextDeferredRow));
            // With 10 rows of which one was put off, the main pass ends at 11 and the deferred row
            // gives 10 - 1 + 3 + 0 = 12, one short of the 13 that EndReading() shows.
            progress =
                rows - m_job.deferredRows.size() + kProgressExtraSteps + m_job.nextDeferredRow;
            ++m_job.nextDeferredRow;
            ++read;
        } else {
            break;
        }
    }
    if (progress >= 0) ShowReadProgress(progress);
    if (failed)
        m_job.step = ConfigReadJob::StepCancelled;
    else if (m_job.nextRow >= rows && m_job.nextDeferredRow >= m_job.deferredRows.size())
        m_job.step = ConfigReadJob::StepRemoveRows;
    return !failed;
}

// Takes out the rows that ReadTableRow() found unsupported. The list and the table lose the same
// index in the same turn, which keeps them parallel. Removal goes by index, so the order counts:
// taking out row 3 before row 7 would make 7 point at what was row 8.
void ToolSystem::RemoveUnsupportedRows()
{
    for (const int row : m_job.RemovalOrder()) {
        if (row >= m_rowItems.size() || row >= m_form->TableData->rowCount()) continue;
        m_rowItems.removeAt(row);
        m_form->TableData->removeRow(row);
    }
}

// Shared by a finished and a cancelled load. The full value is shown past the throttle, the table
// and the format box are enabled again, and the next tick runs FinishReading().
void ToolSystem::EndReading(const QString& line)
{
    // The table's end look (enabled, columns fitted) is painted once, when the job ends.
    m_heldTable->Freeze();
    ShowReadProgress(m_rowItems.size() + kProgressExtraSteps, true);
    AppendOutput(line);
    m_progress->hide();
    m_form->TableData->setEnabled(true);
    m_form->GroupSpecial->setEnabled(true);
    m_job.step = ConfigReadJob::StepFinish;
}

// Takes back what StepStart set up: the edit signal, the fitted headers and the held window.
void ToolSystem::FinishReading()
{
    ConnectTable(true);
    SetHeadersFitContents(true);
    m_form->TableData->setEditTriggers(QAbstractItemView::DoubleClicked |
                                       QAbstractItemView::EditKeyPressed);
    HoldWindowStill(false);
    // Back to the first step, with `running` off, so that the next StartReading() arms a new timer
    // and begins at the top.
    m_job.step = ConfigReadJob::StepStart;
    m_job.running = false;
    ++m_job.completedJobs;
}

// Repaints the bar at most once in each kIntervalMs. A value that comes too early is dropped, not
// kept for later, so the marks that have to appear, the first and the last, pass `now`. The clock
// restarts only when a value is shown.
void ToolSystem::ShowReadProgress(int value, bool now)
{
    if (!now && m_progressShown.isValid() &&
        m_progressShown.elapsed() < HeldTableRepaints::kIntervalMs)
        return;
    m_progress->setValue(value);
    m_progressShown.start();
}

void ToolSystem::HoldWindowStill(bool hold)
{
    QGroupBox* identification = m_form->GroupID;
    if (hold) {
        m_heldTable->Hold();
        // A negative value means that nothing is saved. A job sent back to its first step holds
        // the window a second time without a release between, and saving again would keep the
        // raised height as if it were the original.
        if (m_idMinimumHeight < 0) m_idMinimumHeight = identification->minimumHeight();
        // Pins the group at its present height, so that emptying the labels does not shrink it and
        // move the table below.
        identification->setMinimumHeight(qMax(m_idMinimumHeight, identification->height()));
    } else {
        if (m_idMinimumHeight >= 0) identification->setMinimumHeight(m_idMinimumHeight);
        m_idMinimumHeight = -1;
        m_heldTable->Release();
    }
}

void ToolSystem::SetHeadersFitContents(bool fit)
{
    // Fixed while the job writes: with ResizeToContents the view would measure its rows and
    // columns again as the cells change.
    const QHeaderView::ResizeMode mode = fit ? QHeaderView::ResizeToContents : QHeaderView::Fixed;
    m_form->TableData->horizontalHeader()->setSectionResizeMode(mode);
    m_form->TableData->verticalHeader()->setSectionResizeMode(mode);
}

// Reads one row, or a single cell of it when `column` is 0 or more. Returns false only when an
// exchange broke. A refused command counts as read, and so do headings, rows out of range and
// calls made while commands are disabled, so none of these cancels the job.
bool ToolSystem::ReadTableRow(int row, int column)
{
    QTableWidget* table = m_form->TableData;
    if (!IsCmdEnabled()) return true;
    if (row < 0 || row >= table->rowCount() || row >= m_rowItems.size() ||
        column >= table->columnCount())
        return true;
    const ConfigItem item = m_rowItems.at(row);
    if (!item.IsItem()) return true;
    const int count = ConfigColumnCount(item, m_controller);
    // On the remote I/O model the dead band row is read with the "AF" row as its guide; -1 means
    // that there is nothing to compare with.
    const int guideRow =
        IsRemoteIoModel() && item.key == QLatin1String("DB") ? FindRow(QStringLiteral("AF")) : -1;
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? table->columnCount() - 1 : column;
    const bool writable = IsStyledWritable(item);
    bool failed = false;
    for (int current = first; current <= last && !failed; ++current) {
        QTableWidgetItem* cell = CellAt(row, current);
        if (current >= count) {
            cell->setFlags(Qt::NoItemFlags);
            continue;
        }
        // A feedback cell of "-1" blanks and locks the dead band on that axis without asking the
        // controller, while "0" lets it be read as usual. The lock is made on a copy, since the
        // row's other axes may well be writable.
        if (guideRow >= 0 && table->item(guideRow, current) &&
            IntegerOf(table->item(guideRow, current)->text()) < 0) {
            // No analog feedback on this axis: its dead band means nothing.
            ConfigItem locked = item;
            locked.readOnly = true;
            cell->setText(QString());
            ApplyItemCellStyle(cell, locked);
            continue;
        }
        const QString command = item.GetCommand(current);
        TervoError result = 0;
        // Shown through DisplayValue() when the item has no command to read this column.
        QString cleaned = QStringLiteral("No Cmd");
        if (!command.isEmpty()) {
            result = Read(command, cleaned);
            failed = result < 0;
        }
        if (command.isEmpty() || !ReadSucceeded(result, cleaned)) {
            // For an item with refCheck a failed read means that the model lacks it: the row is
            // noted for removal, without a failure line, and the rest of a full read is skipped.
            // Without refCheck the failure is written out and the row stays.
            if (!item.refCheck.isEmpty()) {
                m_job.rowsToRemove << row;
                if (column < 0) break;
            } else if (command.isEmpty()) {
                WriteFailureLine(QStringLiteral("Get ") + item.text, command, cleaned, QString());
            } else {
                ReportCommandFailure(QStringLiteral("Get ") + item.text, result, command, cleaned);
            }
        }
        cell->setText(item.DisplayValue(cleaned));
        // A lost exchange may have taken the connection with it.
        ApplyCellLook(cell, failed ? IsStyledWritable(item) : writable);
    }
    return !failed;
}

// Edits.

QString ToolSystem::ReadBack(const ConfigItem& item, int column)
{
    // Reads one value after an edit, with a message box on failure since the user is waiting for
    // it. The caller gets "?" as the text to show; as feedback text that counts as 0 in
    // RefreshDeadband(), so the dead band is not locked by it.
    QByteArray reply;
    const TervoError result = m_client->SendCommand(item.GetCommand(column).toLatin1(), reply,
                                                    CTervoClient::MODE_NORMAL, kCommandWaitMs);
    if (result < 0 || reply.contains('?') || reply.isEmpty()) {
        QMessageBox::critical(this, tr("Get Data"), ErrorWithReply(result, reply), QMessageBox::Ok);
        return QStringLiteral("?");
    }
    return item.DisplayValue(Cleaned(reply));
}

void ToolSystem::OnTableItemChanged(QTableWidgetItem* cell)
{
    // An edit runs in a fixed order: send the value, take the number formats to their defaults,
    // read the value back, return the formats to the user's. The cell ends up showing what the
    // controller holds, not what was typed.
    if (!IsCmdEnabled() || !cell || cell->tableWidget() != m_form->TableData) return;
    const int row = cell->row();
    const int column = cell->column();
    const QString value = cell->text();
    const ConfigItem item = row >= 0 && row < m_rowItems.size() ? m_rowItems.at(row) : ConfigItem();
    // Some keys are sent for the whole row at once. For these the commands are built from the
    // row's cells, and the whole row is read back.
    const bool wholeRow = IsRowCommandKey(item.key);

    if (IsItemWritable(item)) {
        QStringList commands;
        if (wholeRow) {
            QStringList values;
            for (int axis = 0; axis < m_controller.maxAxis; ++axis) {
                const QTableWidgetItem* axisCell = m_form->TableData->item(row, axis);
                // A missing cell goes in as a null string, so each value keeps the index of its
                // axis.
                values << (axisCell ? axisCell->text() : QString());
            }
            commands = BuildRowCommands(item, values);
        } else {
            // An empty command (empty value, or one holding '?') still goes to the client,
            // and what it answers is reported.
            commands << item.SetCommand(column, value);
        }
        for (const QString& command : commands) {
            QByteArray reply;
            const TervoError result = m_client->SendCommand(
                command.toLatin1(), reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
            const QString cleaned = CleanReply(reply, false, false);
            if (result < 0 || cleaned.contains(QLatin1Char('?')) || reply.isEmpty())
                ReportCommandFailure(item.text, result, command, cleaned);
        }
    }
    // Follows the write, so the read-back comes in the default formats. It also runs for an item
    // that may not be written: nothing was sent then, and the read-back replaces the typed text
    // with the controller's value.
    SetNumberFormatDefaults();

    QString shown;
    if (wholeRow) {
        // Muted because ReadTableRow() sets cells, and each would enter this slot again as if the
        // user had edited it.
        ConnectTable(false);
        ReadTableRow(row);
        ConnectTable(true);
    } else {
        shown = ReadBack(item, column);
    }
    // Changing the feedback setting can make the axis's dead band meaningful or meaningless. This
    // stands before the formats go back, because the dead band is read too and needs the defaults.
    if (IsRemoteIoModel() && item.key == QLatin1String("AF")) {
        const QTableWidgetItem* feedback = m_form->TableData->item(row, column);
        RefreshDeadband(column, wholeRow ? (feedback ? feedback->text() : QString()) : shown);
    }
    PutNumberFormatsBack("Set original ");
    if (!wholeRow) {
        ConnectTable(false);
        cell->setText(shown);
        ConnectTable(true);
    }

    const int channel = AnalogRangeChannel(item.key);
    // Under a lock an edit of one channel can affect its locked neighbour, so that row is
    // refreshed too. With oddChannelLock an edit of AQ2 goes on to AQ3; that row is read-only, so
    // nothing is sent and its value is just read again. The call goes no deeper, since 3 is not
    // even and the two locks are set for different models.
    if (channel >= 0 && (m_job.oddChannelLock || m_job.evenChannelLock)) {
        const bool even = channel % 2 == 0;
        if ((m_job.oddChannelLock && even) || (m_job.evenChannelLock && !even)) {
            const int partner = FindRow(QStringLiteral("AQ") + QString::number(channel + 1));
            if (partner >= 0 && m_form->TableData->item(partner, column))
                OnTableItemChanged(m_form->TableData->item(partner, column));
        }
    }
}

// Brings the dead band of one axis in line with its feedback setting: negative feedback empties
// and locks the cell, anything else reads it again. m_rowItems is left as it is, so the other axes
// keep their access. The table is live again on return, even if the caller had muted it.
void ToolSystem::RefreshDeadband(int column, const QString& feedbackText)
{
    const int row = FindRow(QStringLiteral("DB"));
    if (row < 0) return;
    QTableWidgetItem* cell = CellAt(row, column);
    if (!cell) return;
    const ConfigItem& deadband = m_rowItems.at(row);
    ConnectTable(false);
    if (IntegerOf(feedbackText) < 0) {
        ConfigItem locked = deadband;
        locked.readOnly = true;
        cell->setText(QString());
        ApplyItemCellStyle(cell, locked);
    } else {
        cell->setText(ReadBack(deadband, column));
        ApplyItemCellStyle(cell, deadband);
    }
    ConnectTable(true);
}

// Writes the format and reads it back, so the edit shows what the controller accepted rather than
// what was typed.
void ToolSystem::WriteNumberFormat(const ConfigItem& item, QLineEdit* edit, int decimals)
{
    Write(QStringLiteral("Set ") + item.text, item.SetCommand(0, edit->text().trimmed()));
    ReadNumberFormat(item, edit, decimals);
}

// Puts the format into its edit only when a number came back; otherwise the edit keeps its text
// and a failure line is written. A reply of 10.4 with one decimal shows "10.4", and 1.0000 with
// none shows "1". The return value covers the exchange only, so a refused or unreadable reply does
// not look like a lost connection to the caller.
TervoError ToolSystem::ReadNumberFormat(const ConfigItem& item, QLineEdit* edit, int decimals)
{
    const QString command = item.GetCommand(0);
    const QString title = QStringLiteral("Get ") + item.text;
    QString cleaned;
    const TervoError result = Read(command, cleaned);
    bool number = false;
    const double value = ControllerNumber(cleaned, &number);
    if (!ReadSucceeded(result, cleaned))
        ReportCommandFailure(title, result, command, cleaned);
    else if (!number)
        // Garbage ("inf") shown as the format would be written back to the controller.
        WriteFailureLine(title, command, cleaned, kNotANumberReply);
    else
        edit->setText(WithDecimals(value, decimals));
    return result;
}

void ToolSystem::on_EditVF_editingFinished()
{
    if (!IsCmdEnabled()) return;
    if (const ConfigItem* variable = FindSpecial("VF"))
        WriteNumberFormat(*variable, m_form->EditVF, 1);
}

void ToolSystem::on_EditPF_editingFinished()
{
    if (!IsCmdEnabled()) return;
    const ConfigItem* found = FindSpecial("VF");
    // Without a VF item in the list, a bare item with that key is used to build the two commands
    // around the exchange.
    const ConfigItem variable = found ? *found : ConfigItem(QStringLiteral("VF"));
    // The position format is read back in whatever the variable format is, so that one is put at
    // its default first. The last command of this method sets it to the text of EditVF again.
    Write(QStringLiteral("Set ") + variable.text, variable.SetCommand(0, kDefaultVariableFormat));
    if (const ConfigItem* position = FindSpecial("PF"))
        WriteNumberFormat(*position, m_form->EditPF, 1);
    Write(QStringLiteral("Set ") + variable.text,
          variable.SetCommand(0, m_form->EditVF->text().trimmed()));
}

void ToolSystem::on_EditLZ_editingFinished()
{
    if (!IsCmdEnabled()) return;
    const ConfigItem* found = FindSpecial("VF");
    const ConfigItem variable = found ? *found : ConfigItem(QStringLiteral("VF"));
    // The same bracket as for the position format: VF at its default, the exchange, then VF as the
    // edit shows it.
    Write(QStringLiteral("Set ") + variable.text, variable.SetCommand(0, kDefaultVariableFormat));
    if (const ConfigItem* zeros = FindSpecial("LZ")) WriteNumberFormat(*zeros, m_form->EditLZ, 0);
    Write(QStringLiteral("Set ") + variable.text,
          variable.SetCommand(0, m_form->EditVF->text().trimmed()));
}

// Backup and export.

ConfigSnapshot ToolSystem::TakeSnapshot() const
{
    // Copies what the window holds and sends nothing to the controller, so a backup or an export
    // is as recent as the last reading. Rows and cells are taken by the same index from m_rowItems
    // and the table.
    ConfigSnapshot snapshot;
    snapshot.firmware = m_form->LabelVersion->text();
    snapshot.serial = m_form->LabelSerial->text();
    snapshot.model = m_controller;
    snapshot.echo = m_form->CheckEcho->isEnabled() && m_form->CheckEcho->isChecked();
    snapshot.specialItems = m_specialItems;
    snapshot.specialTexts.insert(QStringLiteral("VF"), m_form->EditVF->text().trimmed());
    snapshot.specialTexts.insert(QStringLiteral("PF"), m_form->EditPF->text().trimmed());
    snapshot.specialTexts.insert(QStringLiteral("LZ"), m_form->EditLZ->text().trimmed());
    snapshot.oddChannelLock = m_job.oddChannelLock;
    snapshot.evenChannelLock = m_job.evenChannelLock;
    const QTableWidget* table = m_form->TableData;
    for (int row = 0; row < m_rowItems.size(); ++row) {
        ConfigSnapshotRow values{m_rowItems.at(row), {}};
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* cell = table->item(row, column);
            // An existing cell's empty text is still a value.
            values.cells << (cell ? (cell->text().isNull() ? QLatin1String("") : cell->text())
                                  : QString());
        }
        snapshot.rows << values;
    }
    return snapshot;
}

void ToolSystem::on_actionBackupFile_triggered()
{
    if (!IsCmdEnabled()) return;
    QString folder = LastBackup(m_settingsGroup);
    if (folder.isEmpty()) folder = DefaultFolder(m_settingsGroup);
    QString path = QFileDialog::getSaveFileName(this, tr("Backup Configuration"), folder,
                                                tr("Configuration Files (*.bak)"));
    if (path.isEmpty()) return;
    // The suffix is added before the path is remembered, so the next dialog starts from the name
    // that was really used.
    path = ConfigBackupWriter::WithBackupSuffix(path);
    SetLastBackup(m_settingsGroup, path);

    // The old backup stays as it is until the new one is whole.
    BackupFileSave save(path);
    if (!save.IsOpen()) {
        WriteFailureLine(QStringLiteral("Backup"), QString(), QString(),
                         tr("%1 was not written: %2").arg(path, save.ErrorText()));
        return;
    }
    // The parts of the backup all write through this one object, and the new file takes its place
    // only in Commit(); each return before that leaves the old backup alone.
    QSettings& file = save.Settings();
    AppendOutput(QStringLiteral("Backing up configuration data to ") + path);
    ConfigBackupWriter::WriteConfiguration(file, TakeSnapshot());
    AppendOutput(QStringLiteral("Backing up Variable and Array"));
    QByteArray ignored;
    m_client->SendCommand(QByteArrayLiteral("\r\r"), ignored, CTervoClient::MODE_DELAY,
                          kCommandWaitMs);
    // Each read that fails has its box and the backup goes on; but a backup without what the
    // controller did not give is no backup to put in place of the old one.
    QStringList missing;
    BackupVariables(file, missing);
    BackupArrays(file, missing);
    AppendOutput(QStringLiteral("Backing up current program"));
    BackupProgram(file, missing);
    // Looked at once after the last read rather than after each, so the line names everything that
    // is missing and not just the first item.
    if (!missing.isEmpty()) {
        WriteFailureLine(QStringLiteral("Backup"), QString(), QString(),
                         tr("the controller did not give %1; %2 was not written")
                             .arg(missing.join(QStringLiteral(", ")), path));
        return;
    }
    if (save.Commit())
        AppendOutput(QStringLiteral("Done"));
    else
        WriteFailureLine(QStringLiteral("Backup"), QString(), QString(),
                         tr("%1 was not written: %2").arg(path, save.ErrorText()));
}

void ToolSystem::BackupVariables(QSettings& file, QStringList& missing)
{
    QByteArray reply;
    const TervoError result = m_client->SendCommand(QByteArrayLiteral("LV\r"), reply,
                                                    CTervoClient::MODE_DELAY_CHECK, kCommandWaitMs);
    const QString list = Cleaned(reply);
    const QString title = QStringLiteral("List Variable");
    // Stricter than the table's exchanges: any result but 0 counts as failed, a positive one too,
    // because a list that may be incomplete must not go into a backup.
    if (result != 0) {
        QMessageBox::critical(this, title, ErrorWithReply(result, reply), QMessageBox::Ok);
        missing << tr("the variables");
    } else if (list.contains(QLatin1Char('?'))) {
        QMessageBox::critical(this, title, tr("Got ? instead of list of variables"),
                              QMessageBox::Ok);
        missing << tr("the variables");
    } else {
        ConfigBackupWriter::WriteVariables(file, list);
    }
}

// Asks for the list of arrays, then for the values of each. The entries go under Data/Array with
// Name, Size and Value; a list that cannot be had ends the method before any group is opened, so
// the groups stay balanced for BackupProgram().
void ToolSystem::BackupArrays(QSettings& file, QStringList& missing)
{
    QByteArray reply;
    const TervoError result = m_client->SendCommand(QByteArrayLiteral("LA\r"), reply,
                                                    CTervoClient::MODE_DELAY_CHECK, kCommandWaitMs);
    const QString list = Cleaned(reply);
    const QString title = QStringLiteral("List Array");
    if (result != 0) {
        QMessageBox::critical(this, title, ErrorWithReply(result, reply), QMessageBox::Ok);
        missing << tr("the arrays");
        return;
    }
    if (list.contains(QLatin1Char('?'))) {
        QMessageBox::critical(this, title, tr("Got ? instead of list of array"), QMessageBox::Ok);
        missing << tr("the arrays");
        return;
    }
    const QList<QPair<QString, int>> arrays = ConfigBackupWriter::ParseArrayList(list);
    file.beginGroup(QStringLiteral("Data"));
    file.beginWriteArray(QStringLiteral("Array"), arrays.size());
    for (int index = 0; index < arrays.size(); ++index) {
        const QString& name = arrays.at(index).first;
        file.setArrayIndex(index);
        file.setValue(QStringLiteral("Name"), name);
        file.setValue(QStringLiteral("Size"), arrays.at(index).second);
        QStringList values;
        const TervoError read = m_client->ReadArray(name, values, 0, -1, kCommandWaitMs);
        if (read != 0) {
            QMessageBox::critical(this,
                                  QStringLiteral("Get ") + name + QStringLiteral(" array data"),
                                  ErrorWithReply(read, QByteArray()), QMessageBox::Ok);
            missing << tr("the values of array %1").arg(name);
            // Goes on to the next array so that each failure is noted. The entry without values
            // does no harm, as a filled `missing` keeps the file from being put in place.
            continue;
        }
        file.setValue(QStringLiteral("Value"), values);
    }
    file.endArray();
    file.endGroup();
}

// Stores the program as one text under Program/Program. On failure nothing is written and
// `missing` gets its entry.
void ToolSystem::BackupProgram(QSettings& file, QStringList& missing)
{
    QByteArray program;
    const TervoError result = m_client->UploadProgram(program, kCommandWaitMs);
    if (result != 0) {
        QMessageBox::critical(this, QStringLiteral("Upload program"),
                              ErrorWithReply(result, QByteArray()), QMessageBox::Ok);
        missing << tr("the program");
        return;
    }
    file.beginGroup(QStringLiteral("Program"));
    file.setValue(QStringLiteral("Program"), Cleaned(program));
    file.endGroup();
}

void ToolSystem::on_actionParametersToVXR_triggered()
{
    if (!IsCmdEnabled()) return;
    const QString folder = QFileInfo(LastProgram(m_settingsGroup)).absolutePath();
    QString path =
        QFileDialog::getSaveFileName(this, tr("Export as VXR"), folder, tr("VXR Files (*.vxr)"));
    if (path.isEmpty()) return;
    // The suffix is compared without regard to case: "a.VXR" stays, while "a" becomes "a.vxr".
    if (!path.endsWith(QStringLiteral(".vxr"), Qt::CaseInsensitive)) path += QStringLiteral(".vxr");
    SetLastProgram(m_settingsGroup, path);
    AppendOutput(QStringLiteral("Exporting configuration data to ") + path);

    const ConfigSnapshot snapshot = TakeSnapshot();
    ConfigExporter exporter(snapshot);
    QStringList lines = exporter.Lines();
    const QString end = lines.takeLast();
    // The deferred rows are read again before the file ends, as the controller holds them now.
    ConnectTable(false);
    for (const int row : exporter.DeferredRows())
        ReadTableRow(row);
    ConnectTable(true);
    lines << end;
    QString error;
    if (ConfigExporter::WriteFile(path, lines, &error))
        AppendOutput(QStringLiteral("Export completed"));
    else
        WriteFailureLine(QStringLiteral("Export"), QString(), QString(),
                         tr("%1 was not written: %2").arg(path, error));
}

// Restore.

void ToolSystem::on_actionRestoreFile_triggered()
{
    // A restore goes through three stages: choosing what to restore, checking the backup, and
    // sending. Up to StopForRestore() each return leaves the controller untouched. After it the
    // work runs on through timers and worker signals, so this method returns long before the
    // restore is over.
    if (!IsCmdEnabled()) return;
    QString folder = LastBackup(m_settingsGroup);
    if (folder.isEmpty()) folder = DefaultFolder(m_settingsGroup);
    const QString path = QFileDialog::getOpenFileName(this, tr("Restore Configuration"), folder,
                                                      tr("Configuration Files (*.bak)"));
    if (path.isEmpty()) return;
    SetLastBackup(m_settingsGroup, path);

    const ToolSettings settings = LoadToolSettings(m_settingsGroup);
    // The saved preferences are the starting values; the dialog, when it is switched on, can
    // change them for this one run.
    bool parameters = settings.SystemRestoreConfig;
    bool variables = settings.SystemRestoreVariable;
    bool program = settings.SystemRestoreProgram;
    if (settings.SystemShowSelection) {
        DlgBackupOption options(this);
        options.SetConfiguration(parameters);
        options.SetVariable(variables);
        options.SetProgram(program);
        // Closed without OK: nothing is restored, and the controller is left running.
        if (options.exec() != QDialog::Accepted) return;
        parameters = options.IsConfiguration();
        variables = options.IsVariable();
        program = options.IsProgram();
    }

    // The whole backup is read and checked before anything goes to the controller.
    BackupFileReader reader;
    if (!reader.Read(path)) {
        WriteFailureLine(QStringLiteral("Restore"), QString(), QString(), reader.ErrorText());
        return;
    }
    const BackupContents& contents = reader.Contents();
    // A backup of another model is not refused outright: the user may go on, and the plan below
    // still checks its entries against the present controller.
    if (contents.device != m_controller.name) {
        const QString question =
            QStringLiteral("Current device type ") + m_controller.name +
            QStringLiteral(" does not match with backup configuration device type ") +
            contents.device + QStringLiteral("\nDo you want to continue with restore?");
        if (QMessageBox::warning(this, QString(), question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    const RestoreTarget target = MakeRestoreTarget();
    RestorePlan plan(contents, target);
    if (parameters) plan.AddParameters();
    if (variables) plan.AddVariablesAndArrays();
    // All or nothing: one entry that cannot be restored refuses the whole backup. The test stands
    // before StopForRestore(), so a refused backup does not stop the controller.
    if (!plan.CanRestoreWhole()) {
        ReportRefusedBackup(plan);
        return;
    }

    AppendOutput(QStringLiteral("Downloading configuration data for ") + m_controller.name +
                 QStringLiteral(" using ") + path + QStringLiteral("..."));
    if (!StopForRestore()) return;

    // These two members carry the restore across its later steps. An earlier run that broke off
    // may have left something in them, so they are emptied first.
    m_notRestored.clear();
    m_pendingProgram.clear();
    if (program) {
        // The backup holds lines ended by a line feed, while the download gets carriage returns. A
        // program of nothing but white space is empty after trimming, and OnStartProgramDownload()
        // then passes over it.
        m_pendingProgram = QString(contents.program).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        m_pendingProgram = m_pendingProgram.trimmed();
    }
    RunRestoreSteps(plan.Steps());
    // With variables chosen, the array download leads on to the program. Without them the program
    // starts at once. Parameters alone are finished at this point, so only what failed is still to
    // be named.
    if (variables)
        RestoreArrays(plan.Arrays(), program);
    else if (program)
        OnStartProgramDownload();
    else
        ReportNotRestored();
}

// Silent when everything went through. The list is emptied, so nothing carries over into the next
// restore.
void ToolSystem::ReportNotRestored()
{
    if (!m_notRestored.isEmpty())
        AppendOutput(tr("Not restored: %1").arg(m_notRestored.join(QStringLiteral(", "))));
    m_notRestored.clear();
}

RestoreTarget ToolSystem::MakeRestoreTarget() const
{
    RestoreTarget target;
    target.specialItems = m_specialItems;
    target.rowItems = m_rowItems;
    target.model = m_controller;
    target.channelLock = m_job.oddChannelLock || m_job.evenChannelLock;
    // The function captures this tool, so the target must not outlive it, and it judges by the
    // connection at the time it is called.
    target.writable = [this](const ConfigItem& item) { return IsItemWritable(item); };
    return target;
}

void ToolSystem::ReportRefusedBackup(const RestorePlan& plan)
{
    for (const RestoreRefusal& refusal : plan.Refusals())
        WriteFailureLine(refusal.title, refusal.command, QString(), refusal.reason);
    // The plan may list fewer refusals than it counted. With 120 counted and 100 listed, the rest
    // is given as "20 more entries".
    const int unlisted = plan.RefusalCount() - plan.Refusals().size();
    if (unlisted > 0)
        AppendOutput(tr("%1 more entries of the backup cannot be restored").arg(unlisted));
    AppendOutput(tr("Nothing restored: the backup cannot be restored whole"));
}

// The first command of a restore, sent before anything is written; false makes the caller give up
// with the backup still unsent.
bool ToolSystem::StopForRestore()
{
    const QString command =
        IsRemoteIoModel() ? QStringLiteral("RC 0;ST\r") : QStringLiteral("RC 0;ST;MO\r");
    QByteArray reply;
    const TervoError result =
        m_client->SendCommand(command.toLatin1(), reply, CTervoClient::MODE_DELAY, kCommandWaitMs);
    // An empty reply is accepted here, unlike in RestoreSend(); only a broken exchange or a '?'
    // stops the restore.
    if (result >= 0 && !reply.contains('?')) return true;
    ReportCommandFailure(QStringLiteral("Disable controller"), result, command,
                         CleanReply(reply, false, false));
    AppendOutput(QStringLiteral("Download stopped"));
    return false;
}

// Sends like Write(), but a refused command gives false as well: a restore has to know each value
// that did not reach the controller, not just whether the line still works.
bool ToolSystem::RestoreSend(const QString& title, const QString& command)
{
    QByteArray reply;
    const TervoError result =
        m_client->SendCommand(command.toLatin1(), reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    const QString cleaned = CleanReply(reply, false, false);
    if (result >= 0 && !cleaned.contains(QLatin1Char('?')) && !reply.isEmpty()) return true;
    ReportCommandFailure(title, result, command, cleaned);
    return false;
}

// Each subject is kept once, so several failed commands for the same subject give one name in the
// closing message.
void ToolSystem::NoteNotRestored(const QString& subject)
{
    if (!m_notRestored.contains(subject)) m_notRestored << subject;
}

// Carries out the plan in its order and does not stop at a failed step. A failed Send is noted by
// its subject for the closing message, while a NoValue step only gets its line in the output.
void ToolSystem::RunRestoreSteps(const QList<RestoreStep>& steps)
{
    for (const RestoreStep& step : steps) {
        switch (step.kind) {
        case RestoreStep::Note:
            AppendOutput(step.title);
            break;
        case RestoreStep::NoValue:
            WriteFailureLine(step.title, QString(), QString(), QStringLiteral("No restore data"));
            break;
        case RestoreStep::Send:
            if (!RestoreSend(step.title, step.command)) NoteNotRestored(step.subject);
            break;
        case RestoreStep::Settle: {
            QByteArray ignored;
            // Neither the result nor the reply is looked at; a failure here shows up in the steps
            // that follow.
            m_client->SendCommand(step.command.toLatin1(), ignored, CTervoClient::MODE_DELAY,
                                  kCommandWaitMs);
            break;
        }
        }
    }
}

// Frees each array and allocates it again at the size in the backup, then sends the values of all
// of them in one transfer. An array that fails either step is noted and left out, and the others
// go on.
void ToolSystem::RestoreArrays(const QList<BackupArray>& arrays, bool program)
{
    QStringList names;
    QList<QStringList> values;
    for (const BackupArray& array : arrays) {
        const QString deallocate = QStringLiteral("DA ") + array.name + QStringLiteral("[]\r");
        QByteArray reply;
        const TervoError freed = m_client->SendCommand(deallocate.toLatin1(), reply,
                                                       CTervoClient::MODE_NORMAL, kCommandWaitMs);
        // Only a broken exchange counts. A '?' is let through, since there may be no array of that
        // name to free, and the allocation that follows shows whether the name can be used.
        if (freed < 0) {
            ReportCommandFailure(QStringLiteral("Deallocate arrary ") + array.name, freed,
                                 deallocate, CleanReply(reply, false, false));
            NoteNotRestored(QStringLiteral("array ") + array.name);
            continue;
        }
        // An array "POS" of size 100 gives "DM POS[100]" with a carriage return.
        const QString allocate = QStringLiteral("DM ") + array.name + QLatin1Char('[') +
                                 QString::number(array.size) + QStringLiteral("]\r");
        if (RestoreSend(QStringLiteral("Allocate arrary ") + array.name, allocate)) {
            // The two lists run parallel: values.at(i) belongs to names.at(i), so both grow only
            // when the allocation went through.
            names << array.name;
            values << array.values;
        } else {
            NoteNotRestored(QStringLiteral("array ") + array.name);
        }
    }

    // With no array to send there is no transfer whose end would lead on, so the next step is
    // called from here.
    if (names.isEmpty()) {
        if (program)
            OnStartProgramDownload();
        else
            ReportNotRestored();
        return;
    }
    if (!IsCmdEnabled()) {
        AppendOutput(QStringLiteral("Download Array: Communication to device is disabled"));
        return;
    }
    // Kept for OnEndArrayDownload(), which takes no arguments and needs the names if the transfer
    // fails.
    m_downloadedArrays = names;
    OnAsyncOpStart();
    m_doneConnection =
        connect(m_worker, &CProcCommand::FireProcessDone, this, &ToolSystem::OnEndArrayDownload);
    if (!m_worker->StartArrayDownload(m_client, names, values)) {
        EndAsyncOp();
        disconnect(m_doneConnection);
        AppendOutput(QStringLiteral("Unable to start array download process"));
        NoteArraysNotRestored();
        // The chain goes on after a failed start just as after a finished one. With no program
        // pending, OnStartProgramDownload() passes straight to OnEndRestore(), which names what
        // was lost and refreshes the table.
        QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnStartProgramDownload);
    }
}

// The transfer has one result for all its arrays, so after a failure each name in it is noted.
void ToolSystem::NoteArraysNotRestored()
{
    for (const QString& name : m_downloadedArrays)
        NoteNotRestored(QStringLiteral("array ") + name);
}

// The end of a restore: array download, program download, completion and refresh.

bool ToolSystem::EndChainTransfer(const char* failedWith, const char* failedReply, bool askLine)
{
    // Closes the array or program transfer and says whether it worked: true only for a result that
    // is not negative with no '?' in its text. After a '?' the controller is asked for the reason,
    // but the questions only feed the output pane and the answer stays false. The bracket is
    // closed first, so that commands are asked on again before the questions are sent.
    OnAsyncOpEnd();
    disconnect(m_doneConnection);
    const TervoError code = m_worker ? m_worker->ResultCode() : 0;
    const QString text = m_worker ? m_worker->ResultText() : QString();
    if (code < 0) {
        AppendOutput(QLatin1String(failedWith) + ErrorWithReply(code, text.toLatin1()));
        return false;
    }
    if (!text.contains(QLatin1Char('?'))) return true;
    AppendOutput(QLatin1String(failedReply) + CleanReply(text.toLatin1(), false, false));
    QByteArray reply;
    const TervoError asked = m_client->SendCommand(QByteArrayLiteral("TC1\r"), reply,
                                                   CTervoClient::MODE_DELAY_CHECK, kCommandWaitMs);
    if (asked < 0) {
        AppendOutput(QStringLiteral("Failed to get error code due to ") +
                     CleanReply(reply, false, false));
        return false;
    }
    const QString error = Cleaned(reply);
    // Only a program has lines to point at; for arrays the error text is all there is.
    if (!askLine) {
        AppendOutput(error);
        return false;
    }
    QByteArray lineReply;
    const TervoError lineResult = m_client->SendCommand(QByteArrayLiteral("MG_ED\r"), lineReply,
                                                        CTervoClient::MODE_NORMAL, kCommandWaitMs);
    const int line = static_cast<int>(Cleaned(lineReply).toDouble());
    if (lineResult < 0 || line < 0)
        AppendOutput(error);
    else
        AppendOutput(QStringLiteral("Line ") + QString::number(line) + QStringLiteral(": ") +
                     error);
    return false;
}

// A failed download is noted but does not break the chain: the program still follows, and
// OnEndRestore() lists the arrays.
void ToolSystem::OnEndArrayDownload()
{
    if (!EndChainTransfer("Array download failed with error ",
                          "Array download failed with reply:", false))
        NoteArraysNotRestored();
    QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnStartProgramDownload);
}

void ToolSystem::OnStartProgramDownload()
{
    // The array chain comes here whether or not a program was chosen. An empty text means there is
    // none to send, and the restore goes on to its end.
    if (m_pendingProgram.isEmpty()) {
        QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnEndRestore);
        return;
    }
    if (!IsCmdEnabled()) {
        AppendOutput(QStringLiteral("Download Program: Communication to device is disabled"));
        return;
    }
    OnAsyncOpStart();
    const ToolSettings settings = LoadToolSettings(m_settingsGroup);
    // Built anew for each download, so it has the limits of the present model and the preferences
    // as they are now. It must be set before StartProgramDownload(), which sends the program
    // through the same worker.
    CVxrCompress compressor(m_controller.maxProgLine, m_controller.maxProgCol, settings.TabSize);
    compressor.disabledByPreferences = settings.DisableCompression;
    compressor.tickContinuation = m_controller.progTick;
    m_worker->SetCompressor(compressor);
    m_doneConnection =
        connect(m_worker, &CProcCommand::FireProcessDone, this, &ToolSystem::OnEndProgramDownload);
    if (!m_worker->StartProgramDownload(m_client, static_cast<quint8>(m_controller.flag),
                                        m_controller.maxAxis, m_pendingProgram.toLatin1(),
                                        QString(), false)) {
        EndAsyncOp();
        disconnect(m_doneConnection);
        const QString text = m_worker->ResultText();
        // The worker's own reason is shown with its code when there is one; the general sentence
        // is for a start that gave none.
        AppendOutput(text.isEmpty()
                         ? QStringLiteral("Unable to start program download process")
                         : text + QStringLiteral(" (") + QString::number(m_worker->ResultCode()) +
                               QLatin1Char(')'));
        NoteNotRestored(QStringLiteral("program"));
        QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnEndRestore);
    }
}

// Asks for the failing line too, which an array transfer does not have. Whatever the outcome, the
// chain goes on to OnEndRestore().
void ToolSystem::OnEndProgramDownload()
{
    if (!EndChainTransfer("Program download failed with error ",
                          "Program download failed with reply:", true))
        NoteNotRestored(QStringLiteral("program"));
    QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnEndRestore);
}

void ToolSystem::OnEndRestore()
{
    // What failed on the way has its own line above; the end says what is not in the
    // controller, rather than a plain completion.
    if (m_notRestored.isEmpty())
        AppendOutput(QStringLiteral("Restore completed"));
    else
        AppendOutput(tr("Restore completed with errors; not restored: %1")
                         .arg(m_notRestored.join(QStringLiteral(", "))));
    // Emptied once it has been shown, so the next restore starts with nothing noted.
    m_notRestored.clear();
    // Reads everything back from the controller, so the table shows what it now holds and not what
    // the backup said.
    QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::on_actionRefresh_triggered);
}
