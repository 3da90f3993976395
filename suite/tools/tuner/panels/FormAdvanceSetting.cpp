/*
 * Copies the filter parameters of an axis between a TunerAdvanceSetting record and the spin boxes
 * of the form. SetAdvanceSetting fills the boxes and GetAdvanceSetting builds a new record from
 * them, so the widgets are the only store and a value comes back as its box holds it, limited to
 * the range of the box. Whether the axis has the ceramic parameters is remembered in the checkable
 * state of the ceramic group box.
 */
#include "tools/tuner/panels/FormAdvanceSetting.h"

#include <QtCore/QEvent>

#include "ui_FormAdvanceSetting.h"

FormAdvanceSetting::FormAdvanceSetting(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormAdvanceSetting>())
{
    m_ui->setupUi(this);
}

// Defaulted here and not in the header, because the unique_ptr needs the complete Ui type to
// delete it.
FormAdvanceSetting::~FormAdvanceSetting() = default;

void FormAdvanceSetting::SetAdvanceSetting(const TunerAdvanceSetting& setting)
{
    m_ui->SpinTM->setValue(setting.TM);
    m_ui->SpinIL->setValue(setting.IL);
    m_ui->SpinTL->setValue(setting.TL);
    m_ui->SpinTK->setValue(setting.TK);
    m_ui->SpinNF->setValue(setting.NF);
    m_ui->SpinNB->setValue(setting.NB);
    m_ui->SpinNZ->setValue(setting.NZ);
    m_ui->SpinPL->setValue(setting.PL);
    m_ui->SpinIT->setValue(setting.IT);
    m_ui->SpinFA->setValue(setting.FA);
    m_ui->SpinFV->setValue(setting.FV);

    // GetAdvanceSetting reads this state back as CeramicAvailable, so it is data as well as
    // appearance.
    m_ui->GroupCeramic->setCheckable(setting.CeramicAvailable);
    m_ui->GroupCeramic->setEnabled(setting.CeramicAvailable);
    // An axis without the ceramic parameters leaves their boxes as they were.
    if (!setting.CeramicAvailable) return;
    m_ui->GroupCeramic->setChecked(setting.CeramicEnabled);
    m_ui->SpinZP->setValue(setting.ZP);
    m_ui->SpinZN->setValue(setting.ZN);
    m_ui->SpinDS->setValue(setting.DS);
    m_ui->SpinDB->setValue(setting.DB);
    m_ui->SpinCP->setValue(setting.CP);
    m_ui->SpinCT->setValue(setting.CT);
    m_ui->SpinCT->setEnabled(setting.CTAvailable);
    m_ui->SpinFC->setValue(setting.FC);
    m_ui->SpinFN->setValue(setting.FN);
    m_ui->SpinK1->setValue(setting.K1);
    m_ui->SpinK2->setValue(setting.K2);
    m_ui->SpinK3->setValue(setting.K3);
}

TunerAdvanceSetting FormAdvanceSetting::GetAdvanceSetting() const
{
    TunerAdvanceSetting setting;
    setting.TM = m_ui->SpinTM->value();
    setting.IL = m_ui->SpinIL->value();
    setting.TL = m_ui->SpinTL->value();
    setting.TK = m_ui->SpinTK->value();
    setting.NF = m_ui->SpinNF->value();
    setting.NB = m_ui->SpinNB->value();
    setting.NZ = m_ui->SpinNZ->value();
    setting.PL = m_ui->SpinPL->value();
    setting.IT = m_ui->SpinIT->value();
    setting.FA = m_ui->SpinFA->value();
    setting.FV = m_ui->SpinFV->value();
    setting.CeramicAvailable = m_ui->GroupCeramic->isCheckable();
    // For an axis without the ceramic group both flags come out false, whatever was ticked before.
    setting.CeramicEnabled = m_ui->GroupCeramic->isCheckable() && m_ui->GroupCeramic->isChecked();
    setting.ZP = m_ui->SpinZP->value();
    setting.ZN = m_ui->SpinZN->value();
    // DS to FC are stored as signed 32-bit integers and FN as an unsigned one, while ZP, ZN and K1
    // to K3 are taken over as the boxes give them.
    setting.DS = static_cast<qint32>(m_ui->SpinDS->value());
    setting.DB = static_cast<qint32>(m_ui->SpinDB->value());
    setting.CP = static_cast<qint32>(m_ui->SpinCP->value());
    setting.CT = static_cast<qint32>(m_ui->SpinCT->value());
    setting.FC = static_cast<qint32>(m_ui->SpinFC->value());
    setting.FN = static_cast<quint32>(m_ui->SpinFN->value());
    setting.K1 = m_ui->SpinK1->value();
    setting.K2 = m_ui->SpinK2->value();
    setting.K3 = m_ui->SpinK3->value();
    return setting;
}

void FormAdvanceSetting::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
