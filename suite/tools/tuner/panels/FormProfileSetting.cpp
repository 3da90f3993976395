/*
 * Shows a TunerProfileSetting on the page, reads it back, and works out how long and how densely a
 * test can be recorded. The chosen rate, the controller description, the sample time and the array
 * space together give the record interval, which limits the total time; SetRecordTiming stores the
 * last three and a change of the rate refits the range. SetRecordTiming has to come before
 * SetProfileSetting, or a stored total time is cut to the old range. The label list follows either
 * the XQ file in m_xqFile or the program lines passed to SetProgramLabels.
 */
#include "tools/tuner/panels/FormProfileSetting.h"

#include <climits>

#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <QtCore/QtMath>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>

#include "settings/ProfileFolders.h"
#include "ui_FormProfileSetting.h"

namespace {

// Serves both as the first entry of the label list and as the text of the file label while no XQ
// file is chosen.
const char kNoLabel[] = "<default>";
const char kProgramFilter[] = "VXR File (*.vxr)";
// The shortest record is ten samples; each of the four traces gets a quarter of the arrays.
constexpr int kMinimumSamples = 10;
constexpr int kRecordedTraces = 4;
// "RC Rate" offers the items "1" to "8".
constexpr int kRateItems = 8;

// A file that cannot be opened gives an empty list, just like an empty file, so the label list
// then shows only its default entry.
QStringList ReadTrimmedLines(const QString& path)
{
    QStringList lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
    QTextStream stream(&file);
    while (!stream.atEnd())
        lines << stream.readLine().trimmed();
    return lines;
}

}  // namespace

FormProfileSetting::FormProfileSetting(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormProfileSetting>())
{
    // setupUi also connects on_ButtonXQDefault_clicked to its button by name, which is why that
    // slot is absent from the list below; renaming the slot or the button breaks the link without
    // a compile error.
    m_ui->setupUi(this);
    m_ui->groupTuner->hide();
    m_ui->ButtonOperation->hide();
    // The handles are kept for the destructor. The rate list is connected only after setupUi has
    // filled it, so OnRCChanged does not run during construction.
    m_connections << connect(m_ui->ButtonBrowse, &QPushButton::clicked, this,
                             &FormProfileSetting::OnBrowseFile)
                  << connect(m_ui->ButtonBrowseTuner, &QPushButton::clicked, this,
                             &FormProfileSetting::OnBrowseTuner)
                  << connect(m_ui->ButtonOperation, &QDialogButtonBox::accepted, this,
                             &FormProfileSetting::FireStoreSetting)
                  << connect(m_ui->ButtonOperation, &QDialogButtonBox::rejected, this,
                             &FormProfileSetting::FireCancelChanges)
                  << connect(m_ui->ComboRCRate, qOverload<int>(&QComboBox::currentIndexChanged),
                             this, &FormProfileSetting::OnRCChanged);
}

FormProfileSetting::~FormProfileSetting()
{
    // m_ui is freed before the QWidget base deletes the child widgets, so a signal they sent in
    // between would reach a slot that uses the freed form.
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
}

// The rate either doubles the samples per step or adds one. With rcNOffset 0, index 2 gives 2^3 =
// 8 samples on a power-of-two controller and 3 on a linear one. The result is at least 1, also for
// index -1 of an empty list, because the interval made from it is a divisor in GetProfileSetting.
int FormProfileSetting::SamplesPerRecord(int rateIndex, const ControllerInfo& controller)
{
    int samples = 0;
    if (controller.rcPower2) {
        const int exponent = qMax(0, rateIndex + controller.rcNOffset + 1);
        samples = static_cast<int>(qPow(2.0, exponent));
    } else {
        samples = rateIndex + controller.rcNOffset + 1;
    }
    return samples <= 0 ? 1 : samples;
}

double FormProfileSetting::RecordIntervalMs(int rateIndex, const ControllerInfo& controller,
                                            double sampleTimeTM)
{
    // This reduces to sampleTimeTM / 1024 milliseconds: 1000 gives 0.9765625 ms, and with 2
    // samples per record an interval of 1.953125 ms. sampleTimeTM must be above zero.
    const double samplePeriodMs = 1000.0 / ((1000.0 / sampleTimeTM) * 1024.0);
    return samplePeriodMs * SamplesPerRecord(rateIndex, controller);
}

void FormProfileSetting::ApplyRecordTimeRange()
{
    const double interval =
        RecordIntervalMs(m_ui->ComboRCRate->currentIndex(), m_controller, m_sampleTimeTM);
    const double minimum = kMinimumSamples * interval;
    // The integer division drops an incomplete record. With 8000 elements and an interval of
    // 1.953125 ms there is room for 2000 records, so the range runs from 19.53125 to 3906.25 ms.
    // Below 40 elements the maximum falls under the minimum, and Qt then allows the minimum alone.
    const double maximum = (m_arraySpace / kRecordedTraces) * interval;
    // Setting the range also pulls the present total time into it, so a change of rate can alter
    // the time the user entered.
    m_ui->SpinTotalTime->setRange(minimum, maximum);
    m_ui->SpinTotalTime->setSingleStep(minimum);
}

void FormProfileSetting::SetRecordTiming(const ControllerInfo& controller, double sampleTimeTM,
                                         int arraySpace)
{
    m_controller = controller;
    m_sampleTimeTM = sampleTimeTM;
    m_arraySpace = arraySpace;
    ApplyRecordTimeRange();
}

void FormProfileSetting::OnRCChanged(int)
{
    ApplyRecordTimeRange();
}

void FormProfileSetting::SetProfileSetting(const TunerProfileSetting& setting)
{
    m_ui->SpinDistance->setValue(setting.Distance);
    // The record holds unsigned values and the boxes take int: 3000000000 is cut to 2147483647
    // here, where a plain cast would turn it negative.
    m_ui->SpinSpeed->setValue(static_cast<int>(qMin<quint32>(setting.Speed, INT_MAX)));
    m_ui->SpinAC->setValue(static_cast<int>(qMin<quint32>(setting.AC, INT_MAX)));
    m_ui->SpinDC->setValue(static_cast<int>(qMin<quint32>(setting.DC, INT_MAX)));
    m_ui->SpinWait->setValue(static_cast<int>(qMin<quint32>(setting.Wait, INT_MAX)));
    m_ui->SpinSinAmp->setValue(static_cast<int>(qMin<quint32>(setting.SinAmp, INT_MAX)));
    m_ui->SpinHz->setValue(static_cast<int>(qMin<quint32>(setting.SinFreq, INT_MAX)));
    m_ui->SpinCycles->setValue(static_cast<int>(qMin<quint32>(setting.SinCycle, INT_MAX)));
    m_ui->SpinStepAmp->setValue(static_cast<int>(qMin<quint32>(setting.StepAmp, INT_MAX)));
    m_ui->SpinStepTime->setValue(static_cast<int>(qMin<quint32>(setting.StepTime, INT_MAX)));

    m_xqFile = setting.XQFile;
    ResetLabels();
    if (m_xqFile.isEmpty()) {
        m_ui->LabelFile->setText(QLatin1String(kNoLabel));
    } else {
        m_ui->LabelFile->setText(m_xqFile);
        AddLabels(ReadTrimmedLines(m_xqFile));
    }
    // The search skips the default entry at index 0. When no label matches, the selection stays
    // there, where ResetLabels put it, and GetProfileSetting leaves XQLabel unset.
    for (int i = 1; i < m_ui->ComboLabel->count(); ++i) {
        if (m_ui->ComboLabel->itemText(i) == setting.XQLabel) {
            m_ui->ComboLabel->setCurrentIndex(i);
            break;
        }
    }
    // RCRate counts from 1 and the list from 0, so rate 3 selects index 2. A rate outside the list
    // leaves the selection alone.
    const int rateIndex = setting.RCRate - 1;
    if (rateIndex >= 0 && rateIndex < m_ui->ComboRCRate->count())
        m_ui->ComboRCRate->setCurrentIndex(rateIndex);
    // This has to follow the rate: selecting a rate refits the range through OnRCChanged, and a
    // time set earlier would be cut to the range of the previous rate.
    m_ui->SpinTotalTime->setValue(setting.TimeTotal);
}

TunerProfileSetting FormProfileSetting::GetProfileSetting(const ControllerInfo& controller)
{
    m_controller = controller;
    TunerProfileSetting setting;
    setting.Distance = m_ui->SpinDistance->value();
    setting.Speed = static_cast<quint32>(m_ui->SpinSpeed->value());
    setting.AC = static_cast<quint32>(m_ui->SpinAC->value());
    setting.DC = static_cast<quint32>(m_ui->SpinDC->value());
    setting.Wait = static_cast<quint32>(m_ui->SpinWait->value());
    setting.SinAmp = static_cast<quint32>(m_ui->SpinSinAmp->value());
    setting.SinFreq = static_cast<quint32>(m_ui->SpinHz->value());
    setting.SinCycle = static_cast<quint32>(m_ui->SpinCycles->value());
    setting.StepAmp = static_cast<quint32>(m_ui->SpinStepAmp->value());
    setting.StepTime = static_cast<quint32>(m_ui->SpinStepTime->value());
    setting.XQFile = m_xqFile;
    // "<default>" (index 0) means: start the program from its beginning.
    if (m_ui->ComboLabel->currentIndex() > 0) setting.XQLabel = m_ui->ComboLabel->currentText();
    const int rateIndex = m_ui->ComboRCRate->currentIndex();
    setting.RCRate = rateIndex + 1;
    setting.TimeTotal = m_ui->SpinTotalTime->value();
    // The sample time is the one kept by the last SetRecordTiming call; only the controller
    // description is renewed by this method.
    setting.RecordInterval = RecordIntervalMs(rateIndex, m_controller, m_sampleTimeTM);
    // The cast drops a partial record: 100 ms at an interval of 1.953125 ms is 51.2, stored as 51.
    setting.RecordCount = static_cast<qint32>(setting.TimeTotal / setting.RecordInterval);
    return setting;
}

void FormProfileSetting::ResetLabels()
{
    m_ui->ComboLabel->clear();
    // The default entry must stay first, since index 0 is read as "no label" elsewhere in this
    // class.
    m_ui->ComboLabel->addItem(QLatin1String(kNoLabel));
    m_ui->ComboLabel->setCurrentIndex(0);
}

void FormProfileSetting::AddLabels(const QStringList& lines)
{
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // A label is a line that starts with '#', and the rest of that line is taken whole:
        // "#TEST" is listed as "TEST". Labels are appended, so callers run ResetLabels first.
        if (trimmed.startsWith(QLatin1Char('#'))) m_ui->ComboLabel->addItem(trimmed.mid(1));
    }
}

void FormProfileSetting::SetProgramLabels(const QStringList& lines, bool keepFile)
{
    if (keepFile && !m_xqFile.isEmpty()) return;
    ResetLabels();
    AddLabels(lines);
}

QString FormProfileSetting::FileNameOf(const QString& path)
{
    // Either kind of separator is accepted: "jobs/test.vxr" gives "test.vxr". Without one both
    // searches return -1, and the whole text is returned.
    const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

void FormProfileSetting::OnBrowseFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open Profile Test File"), LastProgram(m_profileName),
                                     QLatin1String(kProgramFilter));
    // A cancelled dialog returns an empty path and must leave the present file and labels
    // untouched.
    if (path.isEmpty()) return;
    ResetLabels();
    const QStringList lines = ReadTrimmedLines(path);
    m_xqFile = path;
    m_ui->LabelFile->setText(FileNameOf(path));
    AddLabels(lines);
    SetLastProgram(m_profileName, path);
}

void FormProfileSetting::OnBrowseTuner()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Tuner File"), LastProgram(m_profileName), QLatin1String(kProgramFilter));
    if (path.isEmpty()) return;
    m_tunerFile = path;
    m_ui->LabelTunerFile->setText(FileNameOf(path));
    // Both browse buttons remember their file under the same profile name, so each dialog opens
    // where the other was last used.
    SetLastProgram(m_profileName, path);
}

void FormProfileSetting::on_ButtonXQDefault_clicked()
{
    m_ui->LabelFile->setText(QLatin1String(kNoLabel));
    ResetLabels();
    // The file has to be cleared before the signal goes out: a slot that answers with
    // SetProgramLabels and keepFile set would otherwise return without listing anything.
    m_xqFile.clear();
    emit FireRequestDefaultProgram();
}

void FormProfileSetting::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    // The form's texts refill the rate and label lists with their first items; the file label
    // and the tuner file name go back to their starting texts with them.
    m_ui->retranslateUi(this);
    // Clearing moves the index to -1 and the first added item selects index 0, so the rate returns
    // to "1", and OnRCChanged refits the time range on both changes.
    m_ui->ComboRCRate->clear();
    for (int rate = 1; rate <= kRateItems; ++rate)
        m_ui->ComboRCRate->addItem(QString::number(rate));
    ResetLabels();
    m_ui->LabelFile->setText(QLatin1String(kNoLabel));
    m_ui->LabelTunerFile->clear();
}
