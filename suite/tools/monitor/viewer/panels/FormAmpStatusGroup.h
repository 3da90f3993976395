#pragma once

#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

class QGridLayout;
class QLabel;
namespace Ui {
class FormAmpStatusGroup;
}

// "Amp Status": the amplifier fault flags of up to eight axes (hall error and peak current per
// axis; under and over voltage, over current, over temperature and ELO per group of four axes),
// from the four bytes of "GeneralStatus:AmplifierStatus". Only the LEDs of a byte that changed
// since the last refresh are redrawn.
class FormAmpStatusGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAxes = 8;
    // The group rows, top to bottom.
    enum GroupRow {
        RowUnderVoltage,
        RowOverVoltage,
        RowOverCurrent,
        RowOverTemperature,
        RowElo,
        kGroupRows
    };
    // The axis groups: A-D and E-H.
    enum Side {
        SideAtoD,
        SideEtoH,
        kSides
    };

    explicit FormAmpStatusGroup(int axes, QWidget* parent = nullptr);
    ~FormAmpStatusGroup() override;

    // Axis k is shown when k < axes, the E-H group when axes is 5 or more.
    void SetAxisCount(int axes);
    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    QLabel* HallLed(int axis) const { return m_hallLeds[axis]; }
    QLabel* PeakLed(int axis) const { return m_peakLeds[axis]; }
    QLabel* GroupLed(int row, int side) const { return m_groupLeds[row][side]; }
    QWidget* GroupBox() const;

signals:
    void FireStartDragMap(QString keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildGrid();
    void RetranslateUi();

    std::unique_ptr<Ui::FormAmpStatusGroup> m_ui;
    QLabel* m_letters[kAxes] = {};
    QLabel* m_hallLeds[kAxes] = {};
    QLabel* m_peakLeds[kAxes] = {};
    QLabel* m_hallLabel = nullptr;
    QLabel* m_peakLabel = nullptr;
    QLabel* m_groupLabels[kGroupRows][kSides] = {};
    QLabel* m_groupLeds[kGroupRows][kSides] = {};
    quint8 m_last[4] = {};  // the status bytes shown last
    PanelDragStart m_drag;
};
