/*
 * Shows a record's sample count, error code and thread bits in a small grid, and offers the record
 * fields behind them for dragging. The type given to the constructor picks the block and the byte
 * offsets that each ShowDataRecord call reads. Events of the group box go through eventFilter to
 * the drag helper; a child that it returns is turned into field keys, which FireStartDragMap
 * carries out.
 */
#include "tools/monitor/viewer/panels/FormStatusGroup.h"

#include "tools/monitor/viewer/panels/FormIoPanel.h"
#include "tools/monitor/viewer/panels/PanelText.h"
#include "ui_FormStatusGroup.h"

#include <QEvent>
#include <QLabel>

namespace {

constexpr int kFourThreads = 4;
constexpr int kStretchRow = 4;

// Where a family keeps its error code and thread status.
struct StatusLayout {
    // Points to a string literal, so it stays valid after LayoutOf returns.
    const char* block;
    int size;
    int errorByte;
    int threadByte;
};

// Types other than 1 and 5 get the last layout, which thus serves type 3. For type 1 the error
// code is byte 8 and the thread status byte 9 of a 24-byte block; for type 5 they are bytes 0 and
// 1 of a 12-byte one.
StatusLayout LayoutOf(int type)
{
    if (type == 1) return {"GeneralStatus", 24, 8, 9};
    if (type == 5) return {"GeneralStatus", 12, 0, 1};
    return {"GeneralIo", 16, 4, 5};
}

}  // namespace

FormStatusGroup::FormStatusGroup(int type, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormStatusGroup>()), m_type(type)
{
    m_ui->setupUi(this);
    BuildGrid();
    // BuildGrid creates the captions without text, so this call has to follow it; changeEvent
    // repeats it for a new language.
    RetranslateUi();
    m_ui->GroupGeneral->installEventFilter(this);
}

FormStatusGroup::~FormStatusGroup() = default;

QWidget* FormStatusGroup::GroupBox() const
{
    return m_ui->GroupGeneral;
}

QLabel* FormStatusGroup::SampleLabel() const
{
    return m_sample;
}

QLabel* FormStatusGroup::ErrorLabel() const
{
    return m_error;
}

void FormStatusGroup::BuildGrid()
{
    QWidget* box = m_ui->GroupGeneral;
    QGridLayout* grid = m_ui->GroupLayout;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_sampleLabel = new QLabel(box);
    m_sampleLabel->setObjectName(QStringLiteral("LabelSampleLabel"));
    m_sample = new QLabel(QStringLiteral("0"), box);
    m_sample->setObjectName(QStringLiteral("LabelSample"));
    // The longest text a 16-bit count can give, as 255 below is for a byte.
    FixValueSize(m_sample, QStringLiteral("65535"));
    m_errorLabel = new QLabel(box);
    m_errorLabel->setObjectName(QStringLiteral("LabelErrorLabel"));
    m_error = new QLabel(QStringLiteral("0"), box);
    m_error->setObjectName(QStringLiteral("LabelError"));
    FixValueSize(m_error, QStringLiteral("255"));
    m_threadLabel = new QLabel(box);
    m_threadLabel->setObjectName(QStringLiteral("LabelThreadError"));
    // Both rows start without a parent; adding them to the grid hands them to the widget that the
    // layout manages.
    m_threadNumbers = new FormIoPanel(true, 0);
    m_threadLeds = new FormIoPanel(false, 0);
    if (m_type == 3) {
        m_threadNumbers->SetVisibleCount(kFourThreads);
        m_threadLeds->SetVisibleCount(kFourThreads);
    }
    grid->addWidget(m_sampleLabel, 0, 0, right);
    grid->addWidget(m_sample, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_errorLabel, 1, 0, right);
    grid->addWidget(m_error, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_threadNumbers, 2, 1);
    grid->addWidget(m_threadLabel, 3, 0, right);
    grid->addWidget(m_threadLeds, 3, 1);
    grid->setRowStretch(kStretchRow, 1);
}

void FormStatusGroup::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                     const QByteArray& record)
{
    const quint16 sample =
        RecordBlock(prefix, table, record, QStringLiteral("Header:Sample"), 2).Word(0);
    const StatusLayout layout = LayoutOf(m_type);
    const RecordBlock status(prefix, table, record, QLatin1String(layout.block), layout.size);
    SetTextIfChanged(m_error, QString::number(status.Byte(layout.errorByte)));
    // Bit i belongs to thread i, so 0x05 lights threads 0 and 2. For type 3, bits 4 to 7 go to
    // hidden cells.
    m_threadLeds->ShowBits(status.Byte(layout.threadByte));
    SetTextIfChanged(m_sample, QString::number(sample));
}

// The box itself stands for all three fields. Captions and thread numbers match nothing and give
// an empty string, which eventFilter takes as no drag.
QString FormStatusGroup::DragKeys(const QWidget* child) const
{
    const QString sample = QStringLiteral("Header:Sample");
    const QString threads = QStringLiteral("GeneralStatus:ThreadStatus");
    const QString error = QStringLiteral("GeneralStatus:ErrorCode");
    if (child == m_ui->GroupGeneral) return JoinKeys({sample, threads, error});
    if (child == m_sample) return sample;
    if (child == m_error) return error;
    if (PanelDragStart::IsWithin(child, m_threadLeds)) return threads;
    return QString();
}

bool FormStatusGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupGeneral) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupGeneral, event)) {
            const QString keys = DragKeys(child);
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormStatusGroup::RetranslateUi()
{
    m_sampleLabel->setText(tr("Sample Count"));
    m_errorLabel->setText(tr("Error Code"));
    m_threadLabel->setText(tr("Thread State"));
}

void FormStatusGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        RetranslateUi();
    }
    QWidget::changeEvent(event);
}
