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
#include "tools/config/backup/ConfigBackupWriter.h"
#include "tools/config/backup/ConfigExporter.h"
#include "tools/config/backup/DlgBackupOption.h"
#include "tools/config/backup/RestoreCommandCheck.h"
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

const QByteArray kRevisionCommand("\x12\x16\r");
const QString kRevisionText = QStringLiteral("^R^V");

QString Cleaned(const QByteArray& reply)
{
    return CleanReply(reply, true, false);
}

// A cell's integer; text that is not a number counts as 0.
int IntegerOf(const QString& text)
{
    return static_cast<int>(text.trimmed().toDouble());
}

QString WithDecimals(const QString& reply, int decimals)
{
    const double value = reply.trimmed().toDouble();
    return decimals > 0 ? QString::number(value, 'f', decimals)
                        : QString::number(static_cast<int>(value));
}

}  // namespace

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
    m_heldTable.reset();
    ConnectTable(false);
    disconnect(m_form->TableData, nullptr, this, nullptr);
    m_form->DockOutput->removeEventFilter(this);
}

int ToolSystem::GetToolKind() const
{
    return ToolKindConfiguration;
}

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

void ToolSystem::UpdateEnableState()
{
    const bool possible = IsCmdEnabled();
    for (QAction* action :
         {m_form->actionBackupFile, m_form->actionRestoreFile, m_form->actionParametersToVXR,
          m_form->actionRefresh, m_form->actionLoadFirmware})
        action->setEnabled(possible);
    m_form->menuBurn_EEPROM->setEnabled(possible);
}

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
    AppendOutput(text.simplified());
}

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
    if (!error.isEmpty() || reply.contains(QLatin1Char('?')))
        m_form->actionOutput->setChecked(true);
}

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
    if (watched == m_form->DockOutput && event->type() == QEvent::Close)
        m_form->actionOutput->setChecked(false);
    return CReloadingTool::eventFilter(watched, event);
}

// Writability and cell looks.

bool ToolSystem::IsItemWritable(const ConfigItem& item) const
{
    if (!m_client || !m_client->IsConnected() || item.readOnly) return false;
    ConnectionAddress address;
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

bool ToolSystem::IsStyledWritable(const ConfigItem& item) const
{
    if (IsCmdEnabled()) return IsItemWritable(item);
    return m_client && m_client->IsConnected() && !item.readOnly;
}

void ToolSystem::ApplyCellLook(QTableWidgetItem* cell, bool writable)
{
    const Qt::ItemFlags flags = writable
                                    ? Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled
                                    : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Each change tells the table and its view; a refresh mostly finds the look in place.
    if (cell->flags() != flags) cell->setFlags(flags);
    cell->setBackground(QBrush(writable ? kWritableBackground : kReadOnlyBackground));
}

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
    if (m_client) emit m_client->FireRequestEnableCmd(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->show();
    if (!m_worker) return;
    m_transferConnections
        << connect(m_worker, &CProcCommand::FireSetTotalSize, m_progress, &QProgressBar::setMaximum)
        << connect(m_worker, &CProcCommand::FireDataSent, m_progress, &QProgressBar::setValue)
        << connect(m_worker, &CProcCommand::FireUpdateStatus, this, &ToolSystem::OnAsyncMessage);
}

void ToolSystem::EndAsyncOp()
{
    if (m_client) emit m_client->FireRequestEnableCmd(true);
    m_progress->hide();
    for (const QMetaObject::Connection& connection : m_transferConnections)
        disconnect(connection);
    m_transferConnections.clear();
}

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
    emit FireBackupWindowPos();
    m_progress->show();
    emit FireRestoreWindowPos();
    StartReading(kRefreshDelayMs);
}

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
    SetLastFirmware(m_settingsGroup, path);
    OnAsyncOpStart();
    m_doneConnection = connect(m_worker, &CProcCommand::FireProcessDone, this,
                               &ToolSystem::OnFinishFirmwareDownload);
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
    const bool shown = settings.value(kOutputKey, m_form->actionOutput->isChecked()).toBool();
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
    m_form->actionOutput->setChecked(shown);
    m_form->DockOutput->setVisible(shown);
}

// Building the table.

void ToolSystem::OnReloadCurrentDeviceInfo()
{
    BuildTable();
    CReloadingTool::OnReloadCurrentDeviceInfo();
    StartReading(ConfigReadJob::kStartDelayMs);
}

QList<ConfigItem> ToolSystem::ExpandArrayItem(const ConfigItem& item)
{
    int lastChannel = 0;
    if (item.arrayType == QLatin1String("?") && !item.arrayQuery.isEmpty() && IsCmdEnabled()) {
        QString cleaned;
        Read(item.arrayQuery + QLatin1Char('\r'), cleaned);
        lastChannel = IntegerOf(cleaned);
    }
    return ::ExpandArrayItem(item, m_controller, lastChannel);
}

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
        edit->setEnabled(false);
    }
    m_form->CheckEcho->setEnabled(false);

    const QList<ConfigItem> definitions = ReadConfigDefinitions();
    const QString revision = m_connectionStatus.revision;
    m_specialItems = ReadDisplayRows(m_controller, revision, ConfigKindReserved, definitions);
    const bool connected = IsClientConnected();
    for (const int section :
         {ConfigKindAxis, ConfigKindPlane, ConfigKindImaginary, ConfigKindSystem}) {
        for (const ConfigItem& row :
             ReadDisplayRows(m_controller, revision, section, definitions)) {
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

bool ToolSystem::Write(const QString& title, const QString& command)
{
    QByteArray reply;
    const TervoError result =
        m_client->SendCommand(command.toLatin1(), reply, CTervoClient::MODE_NORMAL, kCommandWaitMs);
    const QString cleaned = Cleaned(reply);
    const bool written = result >= 0 && !cleaned.contains(QLatin1Char('?')) && !reply.isEmpty();
    if (!written) ReportCommandFailure(title, result, command, cleaned);
    return result >= 0;
}

const ConfigItem* ToolSystem::FindSpecial(const char* key) const
{
    for (const ConfigItem& item : m_specialItems) {
        if (item.key == QLatin1String(key)) return &item;
    }
    return nullptr;
}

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
    bool failed = false;
    switch (m_job.step) {
    case ConfigReadJob::StepStart:
        HoldWindowStill(true);
        ConnectTable(false);
        SetHeadersFitContents(false);
        emit FireBackupWindowPos();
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
        m_progress->setRange(0, m_rowItems.size() + kProgressExtraSteps);
        ShowReadProgress(0, true);
        m_progress->show();
        emit FireRestoreWindowPos();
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
    if (const ConfigItem* variable = FindSpecial("VF")) order << variable;
    for (const ConfigItem& item : m_specialItems) {
        if (item.key == QLatin1String("PF") || item.key == QLatin1String("LZ")) order << &item;
    }
    for (const ConfigItem* item : order) {
        for (const Format& format : formats) {
            if (item->key != QLatin1String(format.key)) continue;
            QString cleaned;
            const TervoError result = Read(item->GetCommand(0), cleaned);
            if (ReadSucceeded(result, cleaned))
                format.edit->setText(WithDecimals(cleaned, format.decimals));
            else
                ReportCommandFailure(QStringLiteral("Get ") + item->text, result,
                                     item->GetCommand(0), cleaned);
            if (result < 0) return false;
            format.edit->setEnabled(true);
            if (!Write(QStringLiteral("Set default ") + item->key,
                       item->SetCommand(0, format.fallback)))
                return false;
        }
    }
    return true;
}

bool ToolSystem::SetNumberFormatDefaults()
{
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
            if (user == defaults[index]) continue;
            if (!Write(QLatin1String(titlePrefix) + item.key, item.SetCommand(0, user)))
                return false;
        }
    }
    return true;
}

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
        for (int index = 0; index < lines.size(); ++index)
            (index % 2 == 0 ? left : right) += lines.at(index) + QLatin1Char('\n');
        m_form->LabelID->setText(left.trimmed());
        m_form->LabelID2->setText(right.trimmed());
        ApplyChannelLocks(cleaned);
    } else {
        ApplyChannelLocks(QString());
    }
    m_job.StartRows();
    return true;
}

void ToolSystem::ApplyChannelLocks(const QString& identity)
{
    if (IsRemoteIoModel()) {
        for (const QString& line : identity.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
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
        if (at >= 0 && at + kRevisionFamily.size() < version.size() &&
            version.at(at + kRevisionFamily.size()) == QLatin1Char('0'))
            m_job.evenChannelLock = true;
    }
    if (!m_job.oddChannelLock && !m_job.evenChannelLock) return;
    for (ConfigItem& item : m_rowItems) {
        const int channel = AnalogRangeChannel(item.key);
        if (channel < 0) continue;
        const bool odd = channel % 2 == 1;
        if ((odd && m_job.oddChannelLock) || (!odd && m_job.evenChannelLock)) item.readOnly = true;
    }
}

bool ToolSystem::ReadRowBatch()
{
    const int rows = m_rowItems.size();
    const int batch = IsSerialConnection() ? 1 : ConfigReadJob::kBatchRows;
    bool failed = false;
    // The bar moves to where the batch's last row took it.
    int progress = -1;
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
            progress = m_job.nextRow + kProgressExtraSteps - 1 - m_job.deferredRows.size();
            ++read;
        } else if (m_job.nextDeferredRow < m_job.deferredRows.size()) {
            failed = !ReadTableRow(m_job.deferredRows.at(m_job.nextDeferredRow));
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

void ToolSystem::RemoveUnsupportedRows()
{
    for (const int row : m_job.RemovalOrder()) {
        if (row >= m_rowItems.size() || row >= m_form->TableData->rowCount()) continue;
        m_rowItems.removeAt(row);
        m_form->TableData->removeRow(row);
    }
}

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

void ToolSystem::FinishReading()
{
    ConnectTable(true);
    SetHeadersFitContents(true);
    m_form->TableData->setEditTriggers(QAbstractItemView::DoubleClicked |
                                       QAbstractItemView::EditKeyPressed);
    HoldWindowStill(false);
    m_job.step = ConfigReadJob::StepStart;
    m_job.running = false;
    ++m_job.completedJobs;
}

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
        if (m_idMinimumHeight < 0) m_idMinimumHeight = identification->minimumHeight();
        identification->setMinimumHeight(qMax(m_idMinimumHeight, identification->height()));
    } else {
        if (m_idMinimumHeight >= 0) identification->setMinimumHeight(m_idMinimumHeight);
        m_idMinimumHeight = -1;
        m_heldTable->Release();
    }
}

void ToolSystem::SetHeadersFitContents(bool fit)
{
    const QHeaderView::ResizeMode mode = fit ? QHeaderView::ResizeToContents : QHeaderView::Fixed;
    m_form->TableData->horizontalHeader()->setSectionResizeMode(mode);
    m_form->TableData->verticalHeader()->setSectionResizeMode(mode);
}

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
        QString cleaned = QStringLiteral("No Cmd");
        if (!command.isEmpty()) {
            result = Read(command, cleaned);
            failed = result < 0;
        }
        if (command.isEmpty() || !ReadSucceeded(result, cleaned)) {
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
    if (!IsCmdEnabled() || !cell || cell->tableWidget() != m_form->TableData) return;
    const int row = cell->row();
    const int column = cell->column();
    const QString value = cell->text();
    const ConfigItem item = row >= 0 && row < m_rowItems.size() ? m_rowItems.at(row) : ConfigItem();
    const bool wholeRow = IsRowCommandKey(item.key);

    if (IsItemWritable(item)) {
        QStringList commands;
        if (wholeRow) {
            QStringList values;
            for (int axis = 0; axis < m_controller.maxAxis; ++axis) {
                const QTableWidgetItem* axisCell = m_form->TableData->item(row, axis);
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
    SetNumberFormatDefaults();

    QString shown;
    if (wholeRow) {
        ConnectTable(false);
        ReadTableRow(row);
        ConnectTable(true);
    } else {
        shown = ReadBack(item, column);
    }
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
    if (channel >= 0 && (m_job.oddChannelLock || m_job.evenChannelLock)) {
        const bool even = channel % 2 == 0;
        if ((m_job.oddChannelLock && even) || (m_job.evenChannelLock && !even)) {
            const int partner = FindRow(QStringLiteral("AQ") + QString::number(channel + 1));
            if (partner >= 0 && m_form->TableData->item(partner, column))
                OnTableItemChanged(m_form->TableData->item(partner, column));
        }
    }
}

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

void ToolSystem::WriteNumberFormat(const ConfigItem& item, QLineEdit* edit, int decimals)
{
    Write(QStringLiteral("Set ") + item.text, item.SetCommand(0, edit->text().trimmed()));
    QString cleaned;
    const TervoError result = Read(item.GetCommand(0), cleaned);
    if (ReadSucceeded(result, cleaned))
        edit->setText(WithDecimals(cleaned, decimals));
    else
        ReportCommandFailure(QStringLiteral("Get ") + item.text, result, item.GetCommand(0),
                             cleaned);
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
    const ConfigItem variable = found ? *found : ConfigItem(QStringLiteral("VF"));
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
    Write(QStringLiteral("Set ") + variable.text, variable.SetCommand(0, kDefaultVariableFormat));
    if (const ConfigItem* zeros = FindSpecial("LZ")) WriteNumberFormat(*zeros, m_form->EditLZ, 0);
    Write(QStringLiteral("Set ") + variable.text,
          variable.SetCommand(0, m_form->EditVF->text().trimmed()));
}

// Backup and export.

ConfigSnapshot ToolSystem::TakeSnapshot() const
{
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
    path = ConfigBackupWriter::WithBackupSuffix(path);
    SetLastBackup(m_settingsGroup, path);

    QSettings file(path, QSettings::IniFormat);
    file.clear();
    AppendOutput(QStringLiteral("Backing up configuration data to ") + path);
    ConfigBackupWriter::WriteConfiguration(file, TakeSnapshot());
    AppendOutput(QStringLiteral("Backing up Variable and Array"));
    QByteArray ignored;
    m_client->SendCommand(QByteArrayLiteral("\r\r"), ignored, CTervoClient::MODE_DELAY,
                          kCommandWaitMs);
    BackupVariables(file);
    BackupArrays(file);
    AppendOutput(QStringLiteral("Backing up current program"));
    BackupProgram(file);
    // "Done" only when the file really holds the backup.
    file.sync();
    if (file.status() == QSettings::NoError)
        AppendOutput(QStringLiteral("Done"));
    else
        WriteFailureLine(QStringLiteral("Backup"), QString(), QString(),
                         tr("The file %1 could not be written").arg(path));
}

void ToolSystem::BackupVariables(QSettings& file)
{
    QByteArray reply;
    const TervoError result = m_client->SendCommand(QByteArrayLiteral("LV\r"), reply,
                                                    CTervoClient::MODE_DELAY_CHECK, kCommandWaitMs);
    const QString list = Cleaned(reply);
    const QString title = QStringLiteral("List Variable");
    if (result != 0) {
        QMessageBox::critical(this, title, ErrorWithReply(result, reply), QMessageBox::Ok);
    } else if (list.contains(QLatin1Char('?'))) {
        QMessageBox::critical(this, title, tr("Got ? instead of list of variables"),
                              QMessageBox::Ok);
    } else {
        ConfigBackupWriter::WriteVariables(file, list);
    }
}

void ToolSystem::BackupArrays(QSettings& file)
{
    QByteArray reply;
    const TervoError result = m_client->SendCommand(QByteArrayLiteral("LA\r"), reply,
                                                    CTervoClient::MODE_DELAY_CHECK, kCommandWaitMs);
    const QString list = Cleaned(reply);
    const QString title = QStringLiteral("List Array");
    if (result != 0) {
        QMessageBox::critical(this, title, ErrorWithReply(result, reply), QMessageBox::Ok);
        return;
    }
    if (list.contains(QLatin1Char('?'))) {
        QMessageBox::critical(this, title, tr("Got ? instead of list of array"), QMessageBox::Ok);
        return;
    }
    const QList<QPair<QString, int>> arrays = ConfigBackupWriter::ParseArrayList(list);
    file.beginGroup(QStringLiteral("Data"));
    file.beginWriteArray(QStringLiteral("Array"), arrays.size());
    for (int index = 0; index < arrays.size(); ++index) {
        file.setArrayIndex(index);
        file.setValue(QStringLiteral("Name"), arrays.at(index).first);
        file.setValue(QStringLiteral("Size"), arrays.at(index).second);
        QStringList values;
        const TervoError read =
            m_client->ReadArray(arrays.at(index).first, values, 0, -1, kCommandWaitMs);
        if (read != 0) {
            QMessageBox::critical(this,
                                  QStringLiteral("Get ") + arrays.at(index).first +
                                      QStringLiteral(" array data"),
                                  ErrorWithReply(read, QByteArray()), QMessageBox::Ok);
            continue;
        }
        file.setValue(QStringLiteral("Value"), values);
    }
    file.endArray();
    file.endGroup();
}

void ToolSystem::BackupProgram(QSettings& file)
{
    QByteArray program;
    const TervoError result = m_client->UploadProgram(program, kCommandWaitMs);
    if (result != 0) {
        QMessageBox::critical(this, QStringLiteral("Upload program"),
                              ErrorWithReply(result, QByteArray()), QMessageBox::Ok);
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
        WriteFailureLine(QStringLiteral("Export"), QString(), QString(), error);
}

// Restore.

void ToolSystem::on_actionRestoreFile_triggered()
{
    if (!IsCmdEnabled()) return;
    QString folder = LastBackup(m_settingsGroup);
    if (folder.isEmpty()) folder = DefaultFolder(m_settingsGroup);
    const QString path = QFileDialog::getOpenFileName(this, tr("Restore Configuration"), folder,
                                                      tr("Configuration Files (*.bak)"));
    if (path.isEmpty()) return;
    SetLastBackup(m_settingsGroup, path);

    const ToolSettings settings = LoadToolSettings(m_settingsGroup);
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

    QSettings file(path, QSettings::IniFormat);
    const QString device = file.value(QStringLiteral("SystemInfo/Device")).toString();
    if (device != m_controller.name) {
        const QString question =
            QStringLiteral("Current device type ") + m_controller.name +
            QStringLiteral(" does not match with backup configuration device type ") + device +
            QStringLiteral("\nDo you want to continue with restore?");
        if (QMessageBox::warning(this, QString(), question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    AppendOutput(QStringLiteral("Downloading configuration data for ") + m_controller.name +
                 QStringLiteral(" using ") + path + QStringLiteral("..."));
    if (!StopForRestore()) return;

    m_pendingProgram.clear();
    if (program) {
        m_pendingProgram = file.value(QStringLiteral("Program/Program"))
                               .toString()
                               .replace(QLatin1Char('\n'), QLatin1Char('\r'))
                               .trimmed();
    }
    if (parameters) RestoreParameters(file);
    if (variables)
        RestoreVariablesAndArrays(file, program);
    else if (program)
        OnStartProgramDownload();
}

bool ToolSystem::StopForRestore()
{
    const QString command =
        IsRemoteIoModel() ? QStringLiteral("RC 0;ST\r") : QStringLiteral("RC 0;ST;MO\r");
    QByteArray reply;
    const TervoError result =
        m_client->SendCommand(command.toLatin1(), reply, CTervoClient::MODE_DELAY, kCommandWaitMs);
    if (result >= 0 && !reply.contains('?')) return true;
    ReportCommandFailure(QStringLiteral("Disable controller"), result, command,
                         CleanReply(reply, false, false));
    AppendOutput(QStringLiteral("Download stopped"));
    return false;
}

TervoError ToolSystem::RestoreSend(const QString& title, const QString& command, int mode)
{
    QByteArray reply;
    const TervoError result =
        m_client->SendCommand(command.toLatin1(), reply, mode, kCommandWaitMs);
    const QString cleaned = CleanReply(reply, false, false);
    if (result < 0 || cleaned.contains(QLatin1Char('?')) || reply.isEmpty())
        ReportCommandFailure(title, result, command, cleaned);
    return result;
}

void ToolSystem::RefuseRestoreEntry(const QString& title, const QString& command)
{
    WriteFailureLine(title, command, QString(), QLatin1String(kNotARestoreCommand));
}

void ToolSystem::RestoreItemText(const ConfigItem& item, const QString& text)
{
    if (IsItemRestoreText(item, text, ConfigColumnCount(item, m_controller)))
        RestoreSend(item.text, text);
    else
        RefuseRestoreEntry(item.text, text);
}

void ToolSystem::RestoreRowCommands(QSettings& file, const ConfigItem& item)
{
    file.beginGroup(QStringLiteral("Configuration"));
    const int count = file.beginReadArray(item.key);
    QStringList commands;
    for (int index = 0; index < count; ++index) {
        file.setArrayIndex(index);
        commands << file.value(QStringLiteral("Cmd")).toString();
    }
    file.endArray();
    file.endGroup();
    const bool allowed = item.allowBackup && IsItemWritable(item);
    for (const QString& command : commands) {
        if (!allowed)
            AppendOutput(item.text + QStringLiteral(" does not allow restore"));
        else if (command.isEmpty())
            AppendOutput(item.text + QStringLiteral(" has no restore data"));
        else if (!IsRowRestoreCommand(item, command, m_controller.maxAxis))
            RefuseRestoreEntry(item.text, command);
        else
            RestoreSend(item.text, command);
    }
}

void ToolSystem::RestoreParameters(QSettings& file)
{
    auto stored = [&file](const QString& key) {
        return file.value(QStringLiteral("Configuration/") + key).toString();
    };
    for (const ConfigItem& item : m_specialItems) {
        if (item.key != QLatin1String("VF") && item.key != QLatin1String("PF") &&
            item.key != QLatin1String("LZ"))
            continue;
        const QString value = stored(item.key);
        if (!item.allowBackup || !IsItemWritable(item))
            AppendOutput(item.text + QStringLiteral(" does not allow restore"));
        else if (value.isEmpty())
            WriteFailureLine(item.text, QString(), QString(), QStringLiteral("No restore data"));
        else
            RestoreItemText(item, value);
    }
    for (const ConfigItem& item : m_rowItems) {
        if (item.IsItem() && IsRowCommandKey(item.key) && item.key != QLatin1String("MO"))
            RestoreRowCommands(file, item);
    }

    QList<int> deferred;
    bool addressBlocked = false;  // DHCP on: the address would fight it
    auto restoreSingle = [&](const ConfigItem& item) {
        const QString value = stored(item.key);
        if (!item.allowBackup || !IsItemWritable(item)) {
            AppendOutput(item.text + QStringLiteral(" does not allow restore"));
            return;
        }
        if (value.isEmpty()) {
            AppendOutput(item.text + QStringLiteral(" has no restore data"));
            return;
        }
        if (item.key == QLatin1String("DH")) {
            // The value was written in the controller's number format: "DH 1.0000" is on too.
            const QString dhcp = value.trimmed();
            bool number = false;
            if (dhcp.size() > 2 && ControllerNumber(dhcp.mid(2), &number) == 1.0 && number)
                addressBlocked = true;
        }
        RestoreItemText(item, value);
    };
    const bool locked = m_job.oddChannelLock || m_job.evenChannelLock;
    for (int row = 0; row < m_rowItems.size(); ++row) {
        const ConfigItem& item = m_rowItems.at(row);
        if (!item.IsItem() || IsRowCommandKey(item.key)) continue;
        if (locked && item.readOnly && item.key.startsWith(QLatin1String("AQ"))) continue;
        const bool allowed = item.allowBackup && IsItemWritable(item);
        const bool hasValue = !stored(item.key).isEmpty();
        if (allowed && hasValue) {
            if (IsRemoteIoModel() && item.key == QLatin1String("DB") &&
                FindRow(QStringLiteral("AF"), row) < 0) {
                deferred << row;
                continue;
            }
            if (item.key == QLatin1String("IA")) {
                if (FindRow(QStringLiteral("DH"), row) < 0) {
                    deferred << row;
                    continue;
                }
                if (addressBlocked) continue;
            }
        }
        restoreSingle(item);
    }
    for (const int row : deferred) {
        const ConfigItem& item = m_rowItems.at(row);
        if (item.key == QLatin1String("IA") && addressBlocked) continue;
        restoreSingle(item);
    }
    for (const ConfigItem& item : m_rowItems) {
        if (item.IsItem() && item.key == QLatin1String("MO")) RestoreRowCommands(file, item);
    }
}

void ToolSystem::RestoreVariablesAndArrays(QSettings& file, bool program)
{
    file.beginGroup(QStringLiteral("Data"));
    const int variables = file.beginReadArray(QStringLiteral("Variable"));
    QList<QPair<QString, QString>> assignments;
    for (int index = 0; index < variables; ++index) {
        file.setArrayIndex(index);
        assignments << qMakePair(file.value(QStringLiteral("Name")).toString().trimmed(),
                                 file.value(QStringLiteral("Value")).toString().trimmed());
    }
    file.endArray();
    struct StoredArray {
        QString name;
        int size;
        QStringList values;
    };
    QList<StoredArray> arrays;
    const int count = file.beginReadArray(QStringLiteral("Array"));
    for (int index = 0; index < count; ++index) {
        file.setArrayIndex(index);
        arrays << StoredArray{
            file.value(QStringLiteral("Name")).toString().trimmed().remove(QLatin1Char('"')),
            file.value(QStringLiteral("Size"), QStringLiteral("0")).toString().toInt(),
            file.value(QStringLiteral("Value")).toStringList()};
    }
    file.endArray();
    file.endGroup();

    for (const auto& assignment : assignments) {
        if (assignment.first.isEmpty() || assignment.second.isEmpty()) continue;
        const QString title = QStringLiteral("Set Variable ") + assignment.first;
        const QString command = assignment.first + QStringLiteral("= ") + assignment.second;
        if (IsRestoreName(assignment.first) && IsRestoreVariableValue(assignment.second))
            RestoreSend(title, command + QLatin1Char('\r'));
        else
            RefuseRestoreEntry(title, command);
    }
    QByteArray ignored;
    m_client->SendCommand(QByteArrayLiteral("\r\r"), ignored, CTervoClient::MODE_DELAY,
                          kCommandWaitMs);

    QStringList names;
    QList<QStringList> values;
    for (const StoredArray& array : arrays) {
        if (array.name.isEmpty() || array.size < 1) continue;
        const QString allocateTitle = QStringLiteral("Allocate arrary ") + array.name;
        const QString allocate = QStringLiteral("DM ") + array.name + QLatin1Char('[') +
                                 QString::number(array.size) + QStringLiteral("]\r");
        if (!IsRestoreName(array.name) || !IsRestoreArraySize(array.size)) {
            RefuseRestoreEntry(allocateTitle, allocate);
            continue;
        }
        const QString deallocate = QStringLiteral("DA ") + array.name + QStringLiteral("[]\r");
        QByteArray reply;
        const TervoError freed = m_client->SendCommand(deallocate.toLatin1(), reply,
                                                       CTervoClient::MODE_NORMAL, kCommandWaitMs);
        if (freed < 0) {
            ReportCommandFailure(QStringLiteral("Deallocate arrary ") + array.name, freed,
                                 deallocate, CleanReply(reply, false, false));
            continue;
        }
        reply.clear();
        const TervoError made = m_client->SendCommand(allocate.toLatin1(), reply,
                                                      CTervoClient::MODE_NORMAL, kCommandWaitMs);
        const QString cleaned = CleanReply(reply, false, false);
        if (made >= 0 && !cleaned.contains(QLatin1Char('?')) && !reply.isEmpty()) {
            names << array.name;
            values << array.values;
        } else {
            ReportCommandFailure(allocateTitle, made, allocate, cleaned);
        }
    }

    if (names.isEmpty()) {
        if (program) OnStartProgramDownload();
        return;
    }
    if (!IsCmdEnabled()) {
        AppendOutput(QStringLiteral("Download Array: Communication to device is disabled"));
        return;
    }
    OnAsyncOpStart();
    m_doneConnection =
        connect(m_worker, &CProcCommand::FireProcessDone, this, &ToolSystem::OnEndArrayDownload);
    if (!m_worker->StartArrayDownload(m_client, names, values)) {
        EndAsyncOp();
        disconnect(m_doneConnection);
        AppendOutput(QStringLiteral("Unable to start array download process"));
        QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnStartProgramDownload);
    }
}

// The end of a restore: array download, program download, completion and refresh.

void ToolSystem::EndChainTransfer(const char* failedWith, const char* failedReply, bool askLine)
{
    OnAsyncOpEnd();
    disconnect(m_doneConnection);
    const TervoError code = m_worker ? m_worker->ResultCode() : 0;
    const QString text = m_worker ? m_worker->ResultText() : QString();
    if (code < 0) {
        AppendOutput(QLatin1String(failedWith) + ErrorWithReply(code, text.toLatin1()));
        return;
    }
    if (!text.contains(QLatin1Char('?'))) return;
    AppendOutput(QLatin1String(failedReply) + CleanReply(text.toLatin1(), false, false));
    QByteArray reply;
    const TervoError asked = m_client->SendCommand(QByteArrayLiteral("TC1\r"), reply,
                                                   CTervoClient::MODE_DELAY_CHECK, kCommandWaitMs);
    if (asked < 0) {
        AppendOutput(QStringLiteral("Failed to get error code due to ") +
                     CleanReply(reply, false, false));
        return;
    }
    const QString error = Cleaned(reply);
    if (!askLine) {
        AppendOutput(error);
        return;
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
}

void ToolSystem::OnEndArrayDownload()
{
    EndChainTransfer("Array download failed with error ",
                     "Array download failed with reply:", false);
    QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnStartProgramDownload);
}

void ToolSystem::OnStartProgramDownload()
{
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
        AppendOutput(text.isEmpty()
                         ? QStringLiteral("Unable to start program download process")
                         : text + QStringLiteral(" (") + QString::number(m_worker->ResultCode()) +
                               QLatin1Char(')'));
        QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnEndRestore);
    }
}

void ToolSystem::OnEndProgramDownload()
{
    EndChainTransfer("Program download failed with error ",
                     "Program download failed with reply:", true);
    QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::OnEndRestore);
}

void ToolSystem::OnEndRestore()
{
    AppendOutput(QStringLiteral("Restore completed"));
    QTimer::singleShot(kChainStepDelayMs, this, &ToolSystem::on_actionRefresh_triggered);
}
