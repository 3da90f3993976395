#pragma once

#include <QWidget>

class QLabel;

// A row of eight cells showing one byte as LEDs (cell i is bit i, green when set), or, as a
// header row, eight channel numbers. The building block of every digital I/O display of the
// Viewer's panels.
class FormIoPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCells = 8;

    FormIoPanel(bool numbers, int firstNumber, QWidget* parent = nullptr);

    // Swaps the colours (a clear bit green) from the next byte that differs; no redraw now.
    void SetInverted(bool inverted) { m_inverted = inverted; }
    bool IsInverted() const { return m_inverted; }
    // Shows cell i only when i < count.
    void SetVisibleCount(int count);
    // Shows one byte; an unchanged byte changes nothing. The first byte is always shown, so
    // that every LED tells its bit from the first record on (an inverted row of all-clear bits
    // shows green, where the row started red).
    void ShowBits(quint8 value);
    QLabel* Cell(int index) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_cells[kCells] = {};
    bool m_numbers = false;   // a header row of channel numbers, never updated
    bool m_inverted = false;  // input rows: a clear bit shows green
    quint8 m_lastValue = 0;   // the byte shown last
    bool m_shown = false;     // a byte has been shown; until then the cells show no bit
};
