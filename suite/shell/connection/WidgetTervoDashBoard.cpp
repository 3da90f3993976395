#include "shell/connection/WidgetTervoDashBoard.h"
#include "ui_WidgetTervoDashBoard.h"

#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "client/errors/ErrorText.h"
#include "client/records/ConnectionAddress.h"
#include "client/transfer/CProcCommand.h"
#include "shell/connection/ControllerDescription.h"
#include "framework/FlowRow.h"
#include "framework/OfflineControllerInfo.h"
#include "framework/SuiteResources.h"
#include "settings/SettingsPaths.h"
#include "settings/ToolSettings.h"

#include <QEvent>
#include <initializer_list>
#include <QMessageBox>
#include <QTimer>

namespace {

const QString kServiceHost = QStringLiteral("127.0.0.1");

// Follow-up timers after a connect, a disconnect and an empty connect.
constexpr int kConnectedEnableMs = 10;
constexpr int kConnectedDeviceInfoMs = 100;
constexpr int kConnectedClientInfoMs = 150;
constexpr int kDisconnectedEnableMs = 10;
constexpr int kDisconnectedDeviceInfoMs = 20;
constexpr int kEmptyEnableMs = 100;
constexpr int kEmptyDeviceInfoMs = 200;
constexpr int kEmptyClientInfoMs = 350;
constexpr int kResetDeviceInfoMs = 100;
constexpr int kResetClientInfoMs = 150;
constexpr int kChannelShutdownMs = 100;

constexpr int kQueryWaitMs = 500;
constexpr int kResetWait = 4000;
constexpr int kResetTimeoutMs = 10000;
constexpr int kAbortWaitMs = 500;

constexpr int kButtonSpacing = 4;

constexpr int kAbortTypeAb = 1;
constexpr int kAbortTypeAbMo = 2;

}  // namespace

WidgetTervoDashBoard::WidgetTervoDashBoard(QWidget* parent) : QWidget(parent)
{
    InitSuiteResources();
    m_controller = DefaultControllerInfo();
    m_worker = std::make_unique<CProcCommand>();
    // Every downloaded program is also kept as "lastDl.tmp" in the settings folder.
    m_worker->SetTempDirectory(SettingsFolder());
    m_ui = std::make_unique<Ui::WidgetTervoDashBoard>();
    m_ui->setupUi(this);
    m_ui->LabelId->hide();
    // The buttons wrap onto a second row when the launcher is narrower than the row (a small
    // screen, large buttons).
    m_ui->ToolRow->SetSpacings(kButtonSpacing, 0);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_ui->ToolConnect, m_ui->ToolDisc, m_ui->ToolReconnect, m_ui->ToolAbort, m_ui->line,
             m_ui->ToolTerminal, m_ui->ToolEditor, m_ui->ToolViewer, m_ui->ToolScope,
             m_ui->ToolWatch, m_ui->ToolTuner, m_ui->ToolConfig, m_ui->ToolDataSource})
        m_ui->ToolRow->AddWidget(widget);
    FitSeparator();
    const struct {
        QToolButton* button;
        int kind;
    } tools[] = {
        {m_ui->ToolTerminal, 0}, {m_ui->ToolEditor, 1},     {m_ui->ToolViewer, 2},
        {m_ui->ToolScope, 3},    {m_ui->ToolWatch, 4},      {m_ui->ToolTuner, 5},
        {m_ui->ToolConfig, 6},   {m_ui->ToolDataSource, 7},
    };
    for (const auto& tool : tools)
        m_toolButtons.addButton(tool.button, tool.kind);
    SetConnectedButtons(false);
    connect(&m_toolButtons, &QButtonGroup::idClicked, this, &WidgetTervoDashBoard::FireStartTool);
    connect(&m_client, &CTervoClient::ChannelShutdown, this,
            &WidgetTervoDashBoard::OnChannelShutdown);
    connect(&m_client, &CTervoClient::EventGeneric, this, &WidgetTervoDashBoard::OnEvtGeneric);
    connect(&m_client, &CTervoClient::FireRequestDisconnect, this,
            &WidgetTervoDashBoard::on_ToolDisc_clicked);
    connect(&m_client, &CTervoClient::FireRequestReconnect, this,
            &WidgetTervoDashBoard::OnRequestReconn);
    connect(&m_client, &CTervoClient::FireRequestEnableCmd, this,
            &WidgetTervoDashBoard::OnCmdEnable);
}

WidgetTervoDashBoard::~WidgetTervoDashBoard()
{
    disconnect(&m_client, nullptr, this, nullptr);
    disconnect(&m_toolButtons, nullptr, this, nullptr);
    m_client.Disconnect();
}

ChannelRecord WidgetTervoDashBoard::GetChannelRecord()
{
    ChannelRecord record;
    record.status = m_status;
    record.controller = m_controller;
    record.client = &m_client;
    record.worker = m_worker.get();
    record.commandEnabled = m_commandsEnabled;
    return record;
}

void WidgetTervoDashBoard::SetServicePortsForTesting(quint16 tcpPort, quint16 eventPort)
{
    m_servicePort = tcpPort;
    m_client.SetEventPortForTesting(eventPort);
}

void WidgetTervoDashBoard::SetConnectionStatus(ConnectionStatus status)
{
    m_status = status;
    ShowIdText();
}

void WidgetTervoDashBoard::ShowIdText()
{
    m_ui->LabelId->setText(m_status.IdText());
}

void WidgetTervoDashBoard::SetMessageLimits(int bufferKb, int charsPerFlush)
{
    m_client.SetMessageLimits(bufferKb, charsPerFlush);
}

void WidgetTervoDashBoard::SetLargeIcons(bool large)
{
    const int size = large ? kLargeIconSize : kSmallIconSize;
    const Qt::ToolButtonStyle style = large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    for (QToolButton* button : findChildren<QToolButton*>()) {
        button->setIconSize(QSize(size, size));
        button->setToolButtonStyle(style);
    }
    FitSeparator();
}

void WidgetTervoDashBoard::FitSeparator()
{
    // A row of the flow gives each item its own height: the line is as high as the buttons.
    m_ui->line->setFixedHeight(m_ui->ToolTerminal->sizeHint().height());
}

void WidgetTervoDashBoard::SetConnectedButtons(bool connected)
{
    for (QToolButton* button :
         {m_ui->ToolTerminal, m_ui->ToolViewer, m_ui->ToolScope, m_ui->ToolWatch, m_ui->ToolTuner,
          m_ui->ToolDisc, m_ui->ToolReconnect, m_ui->ToolAbort})
        button->setEnabled(connected);
    m_ui->ToolConnect->setEnabled(!connected);
    // Editor, Configuration and Data Source work without a controller too.
    m_ui->ToolEditor->setEnabled(true);
    m_ui->ToolConfig->setEnabled(true);
    m_ui->ToolDataSource->setEnabled(true);
}

void WidgetTervoDashBoard::OpenConnectWindow()
{
    emit FireOpenConnectWindow();
}

void WidgetTervoDashBoard::SetDisconnectedState()
{
    m_status.SetState(QString(), QString(), 0, QString(), false);
    ShowIdText();
    emit FireClientInfoChanged();
}

void WidgetTervoDashBoard::Connect(const QString& connection, bool showErrors)
{
    // Also a client whose session the service ended (after a firmware download, say): it no
    // longer counts as connected, but its channel must still be closed before it can open again.
    m_client.Disconnect();
    m_status.SetState(QString(), QString(), 0, QString(), true);
    ShowIdText();
    emit FireClientInfoChanged();

    if (connection.isEmpty()) {
        SetDisconnectedState();
        QTimer::singleShot(kEmptyEnableMs, &m_client, &CTervoClient::OnRequestEnableCmd);
        QTimer::singleShot(kEmptyDeviceInfoMs, this, &WidgetTervoDashBoard::OnUpdateDeviceInfo);
        QTimer::singleShot(kEmptyClientInfoMs, this, &WidgetTervoDashBoard::FireClientInfoChanged);
        return;
    }

    QString reply;
    if (m_client.Connect(kServiceHost, m_servicePort, reply) != 0) {
        if (showErrors)
            QMessageBox::critical(
                nullptr, tr("Server Error"),
                tr("Unabled to connect to server.  Please make sure Tervo Service is running."));
        m_client.Disconnect();
        SetDisconnectedState();
        return;
    }
    m_currentConnection = connection;
    m_lastConnection = connection;
    m_status.display.clear();

    const TervoError opened = m_client.OpenDevice(m_currentConnection, reply);
    if (opened != 0) {
        if (showErrors)
            QMessageBox::critical(nullptr, tr("Connect Error"),
                                  tr("Unable to connect to device (") + QString::number(opened) +
                                      QLatin1Char(')'));
        // The buttons keep their state: the client's channel shutdown leads to the disconnect.
        m_client.Disconnect();
        SetDisconnectedState();
        return;
    }
    SetConnectedButtons(true);
    QTimer::singleShot(kConnectedEnableMs, &m_client, &CTervoClient::OnRequestEnableCmd);
    QTimer::singleShot(kConnectedDeviceInfoMs, this, &WidgetTervoDashBoard::OnUpdateDeviceInfo);
    QTimer::singleShot(kConnectedClientInfoMs, this, &WidgetTervoDashBoard::FireClientInfoChanged);
}

void WidgetTervoDashBoard::OpenEntry(const ConnectionSelection& entry)
{
    Connect(AppendCommLogOption(entry.device.connection, entry.commLog != 0), true);
    m_status.display = entry.bookmarkName;
}

void WidgetTervoDashBoard::Disconnect()
{
    on_ToolDisc_clicked();
}

void WidgetTervoDashBoard::Close()
{
    on_ToolDisc_clicked();
    deleteLater();
}

void WidgetTervoDashBoard::ResendCmdEnable()
{
    emit m_client.FireRequestEnableCmd(m_commandsEnabled);
}

void WidgetTervoDashBoard::ApplyOfflineDevice(const QString& offlineDevice)
{
    if (!m_client.IsConnected() && m_controller.name != offlineDevice) OnUpdateDeviceInfo();
}

void WidgetTervoDashBoard::on_ToolConnect_clicked()
{
    emit FireOpenConnectWindow();
}

void WidgetTervoDashBoard::on_ToolDisc_clicked()
{
    if (m_client.IsConnected()) m_client.Disconnect();
    m_currentConnection.clear();
    m_status.SetState(QString(), QString(), 0, QString(), false);
    emit FireClientInfoChanged();
    SetConnectedButtons(false);
    QTimer::singleShot(kDisconnectedEnableMs, &m_client, &CTervoClient::OnRequestEnableCmd);
    QTimer::singleShot(kDisconnectedDeviceInfoMs, this, &WidgetTervoDashBoard::OnUpdateDeviceInfo);
    emit FireDisconnect();
}

void WidgetTervoDashBoard::OnChannelShutdown()
{
    // The channel also reports the end of a connection that the page closed itself to open
    // another (Connect on a connected page, the reconnection after a firmware update): only a
    // client that is still down is a lost connection.
    QTimer::singleShot(kChannelShutdownMs, this, [this] {
        if (!m_client.IsConnected()) on_ToolDisc_clicked();
    });
}

void WidgetTervoDashBoard::OnCmdEnable(bool enable)
{
    setEnabled(enable);
    m_commandsEnabled = enable;
}

void WidgetTervoDashBoard::OnRequestReconn()
{
    if (m_client.IsConnected()) m_client.Disconnect();
    m_status.SetState(QString(), QString(), 0, QString(), false);
    ShowIdText();
    const QString display = m_status.display;
    Connect(m_lastConnection, true);
    m_status.display = display;
}

void WidgetTervoDashBoard::on_ToolReconnect_clicked()
{
    if (m_client.IsConnected()) {
        if (m_commandsEnabled) {
            quint8 replyMode = 0;
            QByteArray reply;
            m_client.SendRaw(tervo::CMD_DATA, tervo::TYPE_NONE, tervo::IO_RESET, QByteArray(),
                             replyMode, reply, kResetWait, kResetTimeoutMs);
        } else {
            QTimer::singleShot(kCommandRetryMs, this,
                               &WidgetTervoDashBoard::on_ToolReconnect_clicked);
        }
    }
    emit FireReconnect();
}

void WidgetTervoDashBoard::on_ToolAbort_clicked()
{
    if (m_client.IsConnected()) {
        const ToolSettings settings = LoadToolSettings(m_profileName);
        if (m_commandsEnabled) {
            QByteArray command;
            if (settings.GeneralAbortType == kAbortTypeAb)
                command = "AB\r";
            else if (settings.GeneralAbortType == kAbortTypeAbMo)
                command = "AB;MO\r";
            else
                command = "ST\r";
            QByteArray reply;
            m_client.SendCommand(command, reply, CTervoClient::MODE_NORMAL, kAbortWaitMs);
        } else {
            QTimer::singleShot(kCommandRetryMs, this, &WidgetTervoDashBoard::on_ToolAbort_clicked);
        }
    }
    emit FireAbort();
}

QString WidgetTervoDashBoard::ErrorPart(TervoError error) const
{
    return ErrorText(error) + QLatin1Char('(') + QString::number(error) + QLatin1Char(')');
}

void WidgetTervoDashBoard::OnEvtGeneric(TervoEvent event, TervoId sender, TervoError error,
                                        QByteArray data)
{
    if (data.size() > kMaxEventPayload) return;
    const int nul = data.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? data : data.left(nul)).trimmed();
    switch (event) {
    case tervo::EVT_RESET_DONE:
    case tervo::EVT_MASTER_RESET_DONE:
        QTimer::singleShot(kResetDeviceInfoMs, this, &WidgetTervoDashBoard::OnUpdateDeviceInfo);
        QTimer::singleShot(kResetClientInfoMs, this, &WidgetTervoDashBoard::FireClientInfoChanged);
        break;
    case tervo::EVT_DEVICE_DISCONNECTED:
        if (error == tervo::ERR_UPDATING_FIRMWARE) {
            // Only this page's own device comes back after its firmware update; the end of
            // another connection for that reason is no concern of this page.
            if (sender == m_client.GetConnectionInfo().connectionId)
                QTimer::singleShot(kReconnectAfterFirmwareMs, this,
                                   &WidgetTervoDashBoard::OnRequestReconn);
        } else if (error != 0) {
            QMessageBox::information(this, tr("Device Disconnected"),
                                     text + tr(" with error info: ") + ErrorPart(error));
        }
        break;
    default:
        break;
    }
}

void WidgetTervoDashBoard::OnUpdateDeviceInfo()
{
    if (!m_client.IsConnected()) {
        m_controller = OfflineControllerInfo(m_profileName);
        FinishDeviceInfo();
        return;
    }
    DeviceInfo device;
    if (!ReadDeviceInfo(device)) return;
    const QString revisionPart = ControllerDescription::RevisionPart(device.identityReply);
    m_status.SetState(device.modelName, device.connection, int(device.serialNumber), revisionPart,
                      false);
    ShowIdText();
    m_status.secondary = device.silent ? 1 : 0;
    m_status.dataRecords = device.dataRecords ? 1 : 0;
    m_status.interrupts = device.interrupts ? 1 : 0;
    m_status.messages = device.messages ? 1 : 0;
    emit FireClientInfoChanged();
    if (!device.dataRecords) {
        m_ui->ToolScope->setEnabled(false);
        m_ui->ToolViewer->setEnabled(false);
    }
    m_controller =
        ControllerInfoById(ControllerDescription::CatalogueId(device.modelId, device.modelName));
    if (!ControllerDescription::SkipsDeviceQueries(device.modelId)) {
        if (!ReadAxisCount() || !ReadDataRecordInfo()) return;
        ControllerDescription::ApplyFirmwareRules(device.identityReply, revisionPart, m_controller);
    }
    ReadProgramLimits();
    ReportOptionChanges(device);
    FinishDeviceInfo();
}

bool WidgetTervoDashBoard::ReadDeviceInfo(DeviceInfo& device)
{
    QString info;
    const TervoError result = m_client.GetDeviceInfo(QString(), device, info);
    if (result >= 0) return true;
    QMessageBox::critical(this, tr("Device Information"),
                          ErrorPart(result) + tr(" with info: ") + info);
    return false;
}

bool WidgetTervoDashBoard::ReadAxisCount()
{
    QByteArray reply;
    const TervoError result =
        m_client.SendCommand("MG_BV\r", reply, CTervoClient::MODE_NORMAL, kQueryWaitMs);
    const QString cleaned = CleanReply(reply, true, false);
    int axes = 0;
    if (result < 0 || !ControllerDescription::ReadAxisCount(cleaned, axes)) {
        QMessageBox::critical(this, tr("Device Information"),
                              tr("Unable to obtain axis count due to ") + ErrorPart(result) +
                                  tr(". Reply: ") + cleaned);
        return false;
    }
    m_controller.maxAxis = axes;
    return true;
}

bool WidgetTervoDashBoard::ReadDataRecordInfo()
{
    QByteArray reply;
    const TervoError result =
        m_client.SendCommand("QZ\r", reply, CTervoClient::MODE_NORMAL, kQueryWaitMs);
    if (result < 0 ||
        !ControllerDescription::ApplyQzReply(CleanReply(reply, true, false), m_controller)) {
        QMessageBox::critical(this, tr("Device Information"),
                              tr("Unable to obtain data record information due to ") +
                                  ErrorPart(result));
        return false;
    }
    return true;
}

void WidgetTervoDashBoard::ReadProgramLimits()
{
    QByteArray reply;
    const TervoError result =
        m_client.SendCommand("QP\r", reply, CTervoClient::MODE_DELAY_CHECK, kQueryWaitMs);
    if (result >= 0) ControllerDescription::ApplyProgramLimits(reply, m_controller);
}

void WidgetTervoDashBoard::ReportOptionChanges(const DeviceInfo& device)
{
    ConnectionAddress address;
    address.Parse(m_currentConnection);
    const QString text = ControllerDescription::OptionChangeText(device, address, m_controller);
    if (!text.isEmpty()) QMessageBox::information(this, tr("Connection Information"), text);
}

void WidgetTervoDashBoard::FinishDeviceInfo()
{
    if (m_commandNames.codeSet != m_controller.codeSet) m_commandNames.Reload(m_controller.codeSet);
    emit FireDeviceInfoChanged(this);
}

void WidgetTervoDashBoard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
