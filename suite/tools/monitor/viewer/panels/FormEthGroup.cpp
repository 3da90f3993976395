/*
 * Lists one status byte per handle as hexadecimal text in a two-column form. The constructor
 * creates the letter and value labels, ShowDataRecord refills the values from a single block, and
 * DragKeys offers the matching record keys when m_drag reports a widget. Nothing but the label
 * texts remembers the last record.
 */
#include "tools/monitor/viewer/panels/FormEthGroup.h"

#include "tools/monitor/viewer/panels/PanelText.h"
#include "ui_FormEthGroup.h"

#include <QEvent>
#include <QLabel>

namespace {

constexpr int kBlockSize = 24;
constexpr int kValueWidth = 200;
constexpr int kHex = 16;

// Handle 0 gives "GeneralStatus:HandleA".
QString HandleKey(int handle)
{
    return QStringLiteral("GeneralStatus:Handle") + QLatin1Char(char('A' + handle));
}

}  // namespace

FormEthGroup::FormEthGroup(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormEthGroup>())
{
    m_ui->setupUi(this);
    QWidget* box = m_ui->GroupEthernet;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_ui->formLayout->setLabelAlignment(right);
    for (int handle = 0; handle < kHandles; ++handle) {
        const QString letter(QLatin1Char(char('A' + handle)));
        m_letters[handle] = new QLabel(box);
        m_letters[handle]->setObjectName(QStringLiteral("Label") + letter);
        m_letters[handle]->setAlignment(right);
        m_values[handle] = new QLabel(box);
        m_values[handle]->setObjectName(QStringLiteral("Label") + letter + QStringLiteral("Stat"));
        m_values[handle]->setAlignment(right);
        m_values[handle]->setMaximumWidth(kValueWidth);
        // Reserves room for the longest text a byte can give, so the column does not shrink when
        // values are short or still empty.
        m_values[handle]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0xff")));
        m_ui->formLayout->addRow(m_letters[handle], m_values[handle]);
    }
    RetranslateUi();
    box->installEventFilter(this);
}

FormEthGroup::~FormEthGroup() = default;

QWidget* FormEthGroup::GroupBox() const
{
    return m_ui->GroupEthernet;
}

void FormEthGroup::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                  const QByteArray& record)
{
    const RecordBlock block(prefix, table, record, QStringLiteral("GeneralStatus"), kBlockSize);
    // Byte n of the block belongs to handle n. The hex is not padded: 5 shows as "0x5" and 255 as
    // "0xff".
    for (int handle = 0; handle < kHandles; ++handle)
        SetTextIfChanged(m_values[handle],
                         QStringLiteral("0x") + QString::number(block.Byte(handle), kHex));
}

// Collects the keys while searching, so that after a full pass without a match the list is
// complete for the box. The letter labels are not matched and give an empty string, so no drag
// starts from them.
QString FormEthGroup::DragKeys(const QWidget* child) const
{
    QStringList keys;
    for (int handle = 0; handle < kHandles; ++handle) {
        if (child == m_values[handle]) return HandleKey(handle);
        keys.append(HandleKey(handle));
    }
    return child == m_ui->GroupEthernet ? JoinKeys(keys) : QString();
}

bool FormEthGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupEthernet) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupEthernet, event)) {
            const QString keys = DragKeys(child);
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormEthGroup::RetranslateUi()
{
    for (int handle = 0; handle < kHandles; ++handle) {
        m_letters[handle]->setText(QString(QLatin1Char(char('A' + handle))));
        // Also runs on a language change, which blanks the values until the next ShowDataRecord.
        m_values[handle]->clear();
    }
}

void FormEthGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        RetranslateUi();
    }
    QWidget::changeEvent(event);
}
