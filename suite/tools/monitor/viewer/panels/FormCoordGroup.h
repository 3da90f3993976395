#pragma once

#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

class QLabel;
namespace Ui {
class FormCoordGroup;
}

// "Coordinated Axis": for the planes S and T four motion-state LEDs (moving, slewing,
// stopping, final deceleration) and the segment count, distance and free space, from the two
// 12-byte plane blocks. Set on every refresh.
class FormCoordGroup : public QWidget
{
    Q_OBJECT

public:
    enum Plane {
        PlaneS,
        PlaneT,
        kPlanes
    };
    enum Led {
        LedMoving,
        LedSlewing,
        LedStopping,
        LedFinal,
        kLeds
    };
    enum Number {
        NumberSegment,
        NumberDistance,
        NumberFree,
        kNumbers
    };

    FormCoordGroup(int type, bool showS, bool showT, QWidget* parent = nullptr);
    ~FormCoordGroup() override;

    void SetPlanesVisible(bool showS, bool showT);
    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    QLabel* LedLabel(int plane, int led) const { return m_leds[plane][led]; }
    QLabel* NumberLabel(int plane, int number) const { return m_numbers[plane][number]; }
    QWidget* GroupBox() const;

signals:
    void FireStartDragMap(QString keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildGrid();
    void RetranslateUi();
    QString DragKeys(const QWidget* child) const;

    std::unique_ptr<Ui::FormCoordGroup> m_ui;
    int m_type = 1;
    bool m_showS = true;
    bool m_showT = true;
    QLabel* m_rowLabels[1 + kLeds + kNumbers] = {};
    QLabel* m_headers[kPlanes] = {};
    QLabel* m_leds[kPlanes][kLeds] = {};
    QLabel* m_numbers[kPlanes][kNumbers] = {};
    PanelDragStart m_drag;
};
