/*
 * Builds a row of eight labels holding either fixed numbers or LEDs, and redraws the LEDs from a
 * byte only when that byte differs from the one shown before.
 */
#include "tools/monitor/viewer/panels/FormIoPanel.h"

#include "tools/monitor/viewer/panels/LedPixmaps.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace {

constexpr int kCellSpacing = 1;

}  // namespace

FormIoPanel::FormIoPanel(bool numbers, int firstNumber, QWidget* parent)
    : QWidget(parent), m_numbers(numbers)
{
    setWindowTitle(QStringLiteral("Form"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kCellSpacing);
    grid->setVerticalSpacing(kCellSpacing);
    for (int i = 0; i < kCells; ++i) {
        auto* cell = new QLabel(this);
        cell->setObjectName(QStringLiteral("Cell%1").arg(i));
        cell->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        if (numbers)
            cell->setText(QString::number(firstNumber + i));
        else
            LedPixmaps::SetUp(cell);
        grid->addWidget(cell, 0, i, Qt::AlignHCenter | Qt::AlignVCenter);
        m_cells[i] = cell;
    }
}

// Hidden cells stay in m_cells and ShowBits still updates them, so they are current if they are
// shown again later.
void FormIoPanel::SetVisibleCount(int count)
{
    for (int i = 0; i < kCells; ++i)
        m_cells[i]->setVisible(i < count);
}

void FormIoPanel::ShowBits(quint8 value)
{
    if (m_numbers || (m_shown && value == m_lastValue)) return;
    for (int i = 0; i < kCells; ++i) {
        const bool set = (value >> i) & 1;
        // The bit is flipped when the row is inverted: 0x05 turns cells 0 and 2 green in a normal
        // row, and the other six in an inverted one.
        LedPixmaps::Show(m_cells[i], set != m_inverted);
    }
    m_lastValue = value;
    m_shown = true;
}

QLabel* FormIoPanel::Cell(int index) const
{
    return index >= 0 && index < kCells ? m_cells[index] : nullptr;
}

void FormIoPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) setWindowTitle(QStringLiteral("Form"));
    QWidget::changeEvent(event);
}
