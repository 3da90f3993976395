/*
 * Lets the user enter an IPv4 address that fits the network of a given interface. LoadInterface
 * shows the interface's address and netmask, locks the octets the mask fixes and narrows the first
 * free one to its range. Each edit then runs OnIpChanged, which enables the Assign button only
 * while all four fields validate, and the caller reads the result through GetAddress.
 */
#include "shell/connection/DialogAssignIp.h"
#include "ui_DialogAssignIp.h"

#include <QEvent>
#include <QIntValidator>
#include <QPushButton>

namespace {

constexpr int kOctetMax = 255;
constexpr int kEditableOctets = 3;  // the last field stays enabled even when the mask fixes it
const QLatin1Char kDot('.');

}  // namespace

DialogAssignIp::DialogAssignIp(NetInterfaceEntry entry, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    m_ui = std::make_unique<Ui::DialogAssignIp>();
    m_ui->setupUi(this);
    OkButton()->setEnabled(false);
    OkButton()->setText(tr("Assign"));
    m_ui->EditDevice->setText(entry.label);
    const QStringList address = entry.address.split(kDot);
    const QStringList netmask = entry.netmask.split(kDot);
    // Without a known interface nothing can be typed that would fit its network: only Cancel.
    if (address.size() != kOctets || netmask.size() != kOctets) return;
    LoadInterface(address, netmask);
}

void DialogAssignIp::LoadInterface(const QStringList& address, const QStringList& netmask)
{
    QLineEdit* interfaceFields[kOctets] = {m_ui->EditIf0, m_ui->EditIf1, m_ui->EditIf2,
                                           m_ui->EditIf3};
    QLineEdit* maskFields[kOctets] = {m_ui->EditMask0, m_ui->EditMask1, m_ui->EditMask2,
                                      m_ui->EditMask3};
    for (int index = 0; index < kOctets; ++index) {
        interfaceFields[index]->setText(address.at(index));
        maskFields[index]->setText(netmask.at(index));
        IpField(index)->setValidator(new QIntValidator(0, kOctetMax, IpField(index)));
    }
    for (int index = 0; index < kEditableOctets; ++index) {
        if (netmask.at(index) == QStringLiteral("255")) IpField(index)->setEnabled(false);
    }
    adjustSize();
    // Connected before the fixed octets are filled in below, so those setText calls already bring
    // the Assign button up to date.
    for (int index = 0; index < kOctets; ++index)
        connect(IpField(index), &QLineEdit::textChanged, this, &DialogAssignIp::OnIpChanged);

    for (int index = 0; index < kOctets; ++index) {
        if (netmask.at(index) == QStringLiteral("255")) {
            IpField(index)->setText(address.at(index));
            IpField(index)->setReadOnly(true);
            continue;
        }
        const uint addressPart = address.at(index).toUInt();
        const uint maskPart = netmask.at(index).toUInt();
        const uint low = addressPart & maskPart;
        const uint high = low | (maskPart ^ kOctetMax);
        IpField(index)->setValidator(new QIntValidator(int(low), int(high), IpField(index)));
        break;
    }
}

// Defined here because unique_ptr needs the complete Ui type to delete the form, and the header
// only forward-declares it.
DialogAssignIp::~DialogAssignIp() = default;

QLineEdit* DialogAssignIp::IpField(int index) const
{
    QLineEdit* const fields[kOctets] = {m_ui->EditIp0, m_ui->EditIp1, m_ui->EditIp2, m_ui->EditIp3};
    return fields[index];
}

QPushButton* DialogAssignIp::OkButton() const
{
    return m_ui->ButtonBox->button(QDialogButtonBox::Ok);
}

QString DialogAssignIp::GetAddress() const
{
    QStringList parts;
    for (int index = 0; index < kOctets; ++index)
        parts.append(IpField(index)->text());
    return parts.join(kDot);
}

void DialogAssignIp::OnIpChanged(const QString&)
{
    bool acceptable = true;
    for (int index = 0; index < kOctets; ++index)
        acceptable = acceptable && IpField(index)->hasAcceptableInput();
    OkButton()->setEnabled(acceptable);
}

void DialogAssignIp::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // retranslateUi writes the form's own texts again, so the caption set in the constructor
        // has to be put back.
        OkButton()->setText(tr("Assign"));
    }
    QDialog::changeEvent(event);
}
