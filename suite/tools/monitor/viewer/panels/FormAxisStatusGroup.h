#pragma once

#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
namespace Ui {
class FormAxisStatusGroup;
}

// "Axis Status": per axis A to H the sixteen bits of the motion status word and six switch
// inputs as LEDs, from the first bytes of the axis blocks. Only the LEDs of a status word or
// switches byte that changed since the last refresh are redrawn.
class FormAxisStatusGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAxes = 8;
    static constexpr int kStatusRows = 16;
    static constexpr int kSwitchRows = 6;
    static constexpr int kRows = kStatusRows + kSwitchRows;

    explicit FormAxisStatusGroup(int axes, QWidget* parent = nullptr);
    ~FormAxisStatusGroup() override;

    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    // Row 0 to 15: status bits 15 to 0; rows 16 to 21: the switch LEDs.
    QLabel* Led(int axis, int row) const { return m_leds[axis][row]; }
    QLabel* AxisHeader(int axis) const { return m_headers[axis]; }
    QWidget* GroupBox() const;

signals:
    void FireStartDragMap(QString keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using Entry = std::array<quint8, 4>;  // status word (2 bytes), switches, unused

    void BuildGrid();
    void RetranslateUi();
    void SetColumnsVisible();
    QString DragKeys(const QWidget* child) const;

    std::unique_ptr<Ui::FormAxisStatusGroup> m_ui;
    int m_axes = kAxes;
    QLabel* m_headers[kAxes] = {};
    QLabel* m_rowLabels[kRows] = {};
    QLabel* m_leds[kAxes][kRows] = {};
    Entry m_last[kAxes] = {};  // the bytes shown last, per axis
    PanelDragStart m_drag;
};
