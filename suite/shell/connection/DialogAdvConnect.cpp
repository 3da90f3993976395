/*
 * Keeps one connection text and the controls that describe it in step, in both directions.
 * m_loading gives the direction for the transport: while it is set, the text selects the transport
 * controls and their handlers write nothing; while it is clear, a change of those controls
 * rebuilds the text. The caller runs one of the two Init functions, which fill the device lists,
 * load the connection and hide what is fixed. GetSelection then reads the result from the widgets.
 */
#include "shell/connection/DialogAdvConnect.h"
#include "ui_DialogAdvConnect.h"

#include "client/records/ConnectionAddress.h"

#include <QEvent>
#include <QHostAddress>

namespace {

constexpr int kNetTypeTcp = 1;

// Sets the loading flag for a scope, so control changes made from the text leave it alone.
class LoadingScope
{
public:
    explicit LoadingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    // Clears the flag instead of restoring its former value, so scopes must not be nested: the end
    // of an inner one would end the loading of the outer one too.
    ~LoadingScope() { m_flag = false; }

private:
    bool& m_flag;
};

}  // namespace

DialogAdvConnect::DialogAdvConnect(int mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_mode(mode)
{
    m_ui = std::make_unique<Ui::DialogAdvConnect>();
    m_ui->setupUi(this);
    ApplyMode();
    m_transports.setExclusive(true);
    m_transports.addButton(m_ui->RadioEthernet);
    m_transports.addButton(m_ui->RadioSerial);
    m_transports.addButton(m_ui->RadioPci);
    m_ui->ButtonBookmark->setEnabled(false);
    m_ui->ButtonConnect->setEnabled(false);
    // Has to be clear before the click at the end of the constructor, or that click would compose
    // no text.
    m_loading = false;
    connect(&m_transports, &QButtonGroup::buttonClicked, this,
            &DialogAdvConnect::OnConnTypeChanged);
    connect(m_ui->ButtonConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->GroupEventChannel, &QGroupBox::toggled, this,
            &DialogAdvConnect::OnEventSettingChanged);
    connect(m_ui->CheckDataRecord, &QCheckBox::toggled, this,
            &DialogAdvConnect::OnEventSettingChanged);
    connect(m_ui->CheckInterrupt, &QCheckBox::toggled, this,
            &DialogAdvConnect::OnEventSettingChanged);
    connect(m_ui->CheckMessage, &QCheckBox::toggled, this,
            &DialogAdvConnect::OnEventSettingChanged);
    m_ui->EditConnection->installEventFilter(this);
    // A real click, because buttonClicked does not follow setChecked(). It must come after the
    // connections above; it enables the Ethernet controls and writes the first connection text.
    m_ui->RadioEthernet->click();
    adjustSize();
}

DialogAdvConnect::~DialogAdvConnect()
{
    // The base class deletes the child widgets only after m_ui and m_transports are gone, so the
    // filter and the group's signals are detached while the pointers are still valid.
    m_ui->EditConnection->removeEventFilter(this);
    disconnect(&m_transports, nullptr, this, nullptr);
}

void DialogAdvConnect::ApplyMode()
{
    const bool bookmarkMode = m_mode == MODE_BOOKMARK;
    setWindowTitle(bookmarkMode ? tr("Bookmark Options") : tr("Advanced Connection Options"));
    m_ui->LabelBookmark->setVisible(bookmarkMode);
    m_ui->EditBookmark->setVisible(bookmarkMode);
    m_ui->ButtonBookmark->setVisible(bookmarkMode);
    m_ui->ButtonDelete->setVisible(bookmarkMode);
    m_ui->ButtonConnect->setVisible(!bookmarkMode);
    // In advanced mode the text can only be composed from the controls.
    m_ui->EditConnection->setEnabled(bookmarkMode);
}

void DialogAdvConnect::FillDeviceLists(const QStringList& serialPorts,
                                       const QStringList& pciDevices)
{
    m_ui->RadioSerial->setEnabled(true);
    m_ui->RadioPci->setEnabled(true);
    {
        // Clearing and filling the boxes changes their current index. Without the flag, those
        // signals would write a serial or PCI text over the present one.
        LoadingScope loading(m_loading);
        m_ui->ComboSerial->clear();
        m_ui->ComboSerial->addItems(serialPorts);
        m_ui->ComboPci->clear();
        m_ui->ComboPci->addItems(pciDevices);
    }
    // A transport without devices cannot be clicked, yet ChooseTransport can still check its
    // button for a loaded text.
    m_ui->RadioSerial->setEnabled(!serialPorts.isEmpty());
    m_ui->RadioPci->setEnabled(!pciDevices.isEmpty());
}

void DialogAdvConnect::LoadConnection(const QString& connection)
{
    LoadingScope loading(m_loading);
    // setText alone emits nothing for a text equal to the current one.
    m_ui->EditConnection->setText(connection);
    // When setText() did emit, this is a second pass over the same text.
    on_EditConnection_textChanged(connection);
}

void DialogAdvConnect::HideFixedTransport(const QString& connection)
{
    ConnectionAddress address;
    // An empty or unreadable connection fixes nothing, so the whole choice stays visible.
    if (!address.Parse(connection)) return;
    if (address.IsSerial()) {
        m_ui->RadioEthernet->hide();
        m_ui->ComboNetType->hide();
        m_ui->EditIp->hide();
        m_ui->RadioPci->hide();
        m_ui->ComboPci->hide();
        // Only the port is locked; the baud rate stays open to change. This has to come after the
        // text is loaded, because OnConnTypeChanged enables the port box again.
        m_ui->ComboSerial->setEnabled(false);
    } else {
        m_ui->GroupAdvConn->hide();
    }
}

void DialogAdvConnect::InitForAdvanced(const QStringList& serialPorts,
                                       const QStringList& pciDevices, const QString& connection)
{
    // The lists come first, since loading the text can only select ports and devices that are
    // already in the boxes.
    FillDeviceLists(serialPorts, pciDevices);
    LoadConnection(connection);
    HideFixedTransport(connection);
    adjustSize();
}

void DialogAdvConnect::InitForBookmark(const QStringList& serialPorts,
                                       const QStringList& pciDevices,
                                       const ConnectionSelection& record)
{
    FillDeviceLists(serialPorts, pciDevices);
    const QString connection = record.device.connection;
    if (connection.isEmpty()) {
        m_ui->EditIp->clear();
        // The flag is clear at this point, so choosing the transport also writes an Ethernet text
        // with the empty address, replacing what the dialog held before.
        ChooseTransport(m_ui->RadioEthernet);
    } else {
        LoadConnection(connection);
    }
    m_ui->EditBookmark->setText(record.bookmarkName);
    // setText emits nothing for an unchanged (empty) name: "Save" and "Delete" follow it anyway.
    on_EditBookmark_textChanged(record.bookmarkName);
    HideFixedTransport(connection);
    m_ui->CheckCommLog->setChecked(record.commLog != 0);
    adjustSize();
}

ConnectionSelection DialogAdvConnect::GetSelection() const
{
    ConnectionSelection selection;
    // Once the dialog is closed, isVisible() would be false for its children. isHidden() still
    // reports what ApplyMode set, so the selection can be read after the dialog ends.
    const bool bookmarkShown = !m_ui->EditBookmark->isHidden();
    selection.bookmark = bookmarkShown ? 1 : 0;
    if (bookmarkShown) selection.bookmarkName = m_ui->EditBookmark->text();
    selection.device.connection = m_ui->EditConnection->text();
    selection.commLog = m_ui->CheckCommLog->isChecked() ? 1 : 0;
    return selection;
}

void DialogAdvConnect::ChooseTransport(QAbstractButton* button)
{
    // Checked directly rather than clicked: a disabled radio button ignores a click, and the
    // controls must still agree with a loaded text.
    button->setChecked(true);
    OnConnTypeChanged(button);
}

void DialogAdvConnect::OnConnTypeChanged(QAbstractButton* button)
{
    const bool ethernet = button == m_ui->RadioEthernet;
    const bool serial = button == m_ui->RadioSerial;
    const bool pci = button == m_ui->RadioPci;
    // A serial connection offers neither data records nor interrupts, so both boxes are locked for
    // it.
    m_ui->CheckDataRecord->setEnabled(!serial);
    m_ui->CheckInterrupt->setEnabled(!serial);
    m_ui->EditIp->setEnabled(ethernet);
    // Follows the Ethernet line, so it cannot write an Ethernet text while another is chosen.
    m_ui->ComboNetType->setEnabled(ethernet);
    m_ui->ComboSerial->setEnabled(serial);
    m_ui->ComboBaud->setEnabled(serial);
    m_ui->ComboPci->setEnabled(pci);
    // During loading only the enabled states change; the text is the source and must not be
    // rebuilt from controls that are not filled yet.
    if (m_loading) return;
    if (ethernet)
        WriteEthernetText();
    else if (serial)
        on_ComboSerial_textChanged(QString());
    else if (pci)
        on_ComboPci_currentIndexChanged(m_ui->ComboPci->currentIndex());
}

void DialogAdvConnect::WriteEthernetText()
{
    // Index 1 is TCP; any other index, also -1 for no choice, counts as UDP. The loading code maps
    // the kinds back to the same indexes.
    const int kind = m_ui->ComboNetType->currentIndex() == kNetTypeTcp
                         ? ConnectionAddress::KIND_ETH_TCP
                         : ConnectionAddress::KIND_ETH_UDP;
    m_ui->EditConnection->setText(BuildEthernetAddress(kind, m_ui->EditIp->text(), -1));
    // The text just built holds no choices from the option boxes, so they are added in a second
    // step. The serial and PCI handlers do the same.
    OnEventSettingChanged();
}

void DialogAdvConnect::OnEventSettingChanged(bool)
{
    const QString text = m_ui->EditConnection->text();
    // Only the first word, the transport, is kept. The options behind it are composed anew from
    // the boxes, so repeated changes do not pile them up.
    const QString transport = text.section(QLatin1Char(' '), 0, 0);
    const bool silent = !m_ui->GroupEventChannel->isChecked();
    m_ui->EditConnection->setText(
        SetConnectionOptions(transport, silent, m_ui->CheckDataRecord->isChecked(),
                             m_ui->CheckInterrupt->isChecked(), m_ui->CheckMessage->isChecked()));
}

void DialogAdvConnect::on_EditBookmark_textChanged(const QString& text)
{
    m_ui->ButtonBookmark->setEnabled(!text.isEmpty());
    m_ui->ButtonDelete->setEnabled(!text.isEmpty());
}

void DialogAdvConnect::UpdateConnectButton(const QString& text)
{
    // Off first, so that a text that does not parse leaves the button disabled.
    m_ui->ButtonConnect->setEnabled(false);
    ConnectionAddress address;
    if (!address.Parse(text)) return;
    const bool ethernetWithIp = (address.kind == ConnectionAddress::KIND_ETH_UDP ||
                                 address.kind == ConnectionAddress::KIND_ETH_TCP) &&
                                !QHostAddress(address.address).isNull();
    m_ui->ButtonConnect->setEnabled(ethernetWithIp || address.IsSerial() || address.IsPci());
}

void DialogAdvConnect::SelectItem(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchExactly);
    // A port or rate that is not listed keeps the current item; passing -1 on would clear the
    // selection.
    if (index >= 0) combo->setCurrentIndex(index);
}

void DialogAdvConnect::on_EditConnection_textChanged(const QString& text)
{
    UpdateConnectButton(text);
    // With the flag clear the text came from the controls, and setting them from it again would be
    // circular. The button above needs its update in both cases.
    if (!m_loading) return;
    ConnectionAddress address;
    if (address.Parse(text)) {
        if (address.IsEthernet()) {
            ChooseTransport(m_ui->RadioEthernet);
            m_ui->EditIp->setText(address.address);
            m_ui->ComboNetType->setCurrentIndex(
                address.kind == ConnectionAddress::KIND_ETH_UDP ? 0 : kNetTypeTcp);
        } else if (address.IsSerial()) {
            ChooseTransport(m_ui->RadioSerial);
            SelectItem(m_ui->ComboSerial, address.address);
            // The baud box follows the text too, so text and controls agree.
            SelectItem(m_ui->ComboBaud, QString::number(address.BaudRate()));
        } else if (address.IsPci()) {
            ChooseTransport(m_ui->RadioPci);
            SelectItem(m_ui->ComboPci, address.address);
        }
    }
    ApplyOptionsFromText(text);
}

void DialogAdvConnect::ApplyOptionsFromText(const QString& text)
{
    // A text that does not parse counts as having no options.
    ConnectionAddress options;
    const bool parsed = options.Parse(text);
    if (!parsed) options = ConnectionAddress();
    m_ui->GroupEventChannel->setChecked(!options.silent);
    if (parsed && options.IsSerial()) {
        m_ui->CheckDataRecord->setEnabled(false);
        m_ui->CheckInterrupt->setEnabled(false);
    } else {
        m_ui->CheckDataRecord->setEnabled(true);
        m_ui->CheckInterrupt->setEnabled(true);
        m_ui->CheckDataRecord->setChecked(options.dataRecords);
        m_ui->CheckInterrupt->setChecked(options.interrupts);
    }
    m_ui->CheckMessage->setChecked(options.messages);
}

void DialogAdvConnect::on_EditIp_textChanged(const QString&)
{
    if (!m_loading) WriteEthernetText();
}

void DialogAdvConnect::on_ComboNetType_currentIndexChanged(int)
{
    // The index can change while another transport is chosen, and an Ethernet text must not
    // replace that one.
    if (!m_loading && m_ui->RadioEthernet->isChecked()) WriteEthernetText();
}

void DialogAdvConnect::on_ComboSerial_currentIndexChanged(int)
{
    on_ComboSerial_textChanged(QString());
}

void DialogAdvConnect::on_ComboBaud_currentIndexChanged(int)
{
    on_ComboSerial_textChanged(QString());
}

void DialogAdvConnect::on_ComboSerial_textChanged(const QString&)
{
    if (m_loading) return;
    // Port and rate are always written together, so the port and baud handlers all end here. A
    // rate text that is no number is passed as 0.
    m_ui->EditConnection->setText(BuildSerialAddress(m_ui->ComboSerial->currentText(),
                                                     m_ui->ComboBaud->currentText().toInt()));
    OnEventSettingChanged();
}

void DialogAdvConnect::on_ComboPci_currentIndexChanged(int)
{
    if (m_loading) return;
    m_ui->EditConnection->setText(BuildPciAddress(m_ui->ComboPci->currentText()));
    OnEventSettingChanged();
}

void DialogAdvConnect::on_ButtonBookmark_clicked()
{
    const QString connection = m_ui->EditConnection->text();
    ConnectionAddress address;
    // A text that does not parse is still sent as typed, only with an empty location. The dialog
    // stays open after saving.
    const QString location = address.Parse(connection) ? address.address : QString();
    emit FireAddBookmark(m_ui->EditBookmark->text(), location, connection,
                         m_ui->CheckCommLog->isChecked());
}

void DialogAdvConnect::on_ButtonDelete_clicked()
{
    emit FireDelBookmark(m_ui->EditBookmark->text());
    // Follows the signal, so directly connected receivers have run before the dialog closes, and
    // the result is a rejection instead of a choice.
    reject();
}

bool DialogAdvConnect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->EditConnection) {
        // While the user types, the text must lead, as it does in LoadConnection. Otherwise
        // filling the address box from a half-typed text would rewrite the line under the cursor.
        // Leaving the line hands the lead back to the controls.
        if (event->type() == QEvent::FocusIn)
            m_loading = true;
        else if (event->type() == QEvent::FocusOut)
            m_loading = false;
    }
    // The event is only observed; passing it on lets the line edit handle its focus as usual.
    return QDialog::eventFilter(watched, event);
}

void DialogAdvConnect::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // retranslateUi puts the form's own title back, so the title for the mode has to be set
        // again.
        ApplyMode();
    }
    QDialog::changeEvent(event);
}
