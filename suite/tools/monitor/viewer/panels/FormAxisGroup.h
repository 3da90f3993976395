#pragma once

#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

class QLabel;
namespace Ui {
class FormAxisGroup;
}

// "Axis Data": one row of numbers per axis A to H (stop code, positions, velocity, torque,
// analog input, hall input and user data), read from the axis blocks of the record. Type 1
// (and 5) reads 36-byte blocks; the other types 28-byte blocks without hall input and user
// data. Every value is set on every refresh.
class FormAxisGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAxes = 8;
    static constexpr int kItems = 10;
    // Item indexes of the columns.
    enum Item {
        ItemStopCode,
        ItemReference,
        ItemMotor,
        ItemError,
        ItemAuxPos,
        ItemVelocity,
        ItemTorque,
        ItemAnalog,
        ItemHallStatus,
        ItemUser
    };

    FormAxisGroup(int type, int axes, bool hideAnalog, QWidget* parent = nullptr);
    ~FormAxisGroup() override;

    // Shows the rows of the first axes axes, and the Analog column unless hideAnalog.
    void SetAxisCount(int axes, bool hideAnalog);
    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    // "AxisA" to "AxisH" for 0 to 7, else empty.
    static QString AxisName(int index);
    // The key name of an item ("StopCode" ... "User"), else empty.
    static QString AxisItemName(int item);
    // The block size of a type: 36 for types 1 and 5, else 28.
    static int BlockSize(int type);

    QLabel* ValueLabel(int axis, int item) const { return m_values[axis][item]; }
    QLabel* AxisLabel(int axis) const { return m_axisLabels[axis]; }
    QLabel* HeaderLabel(int item) const { return m_headers[item]; }
    QWidget* GroupBox() const;

signals:
    void FireStartDragMap(QString keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildGrid();
    void RetranslateUi();
    void ShowAxis(int axis, const RecordBlock& block);
    QString DragKeys(const QWidget* child) const;
    static QString ItemKey(int axis, int item);

    std::unique_ptr<Ui::FormAxisGroup> m_ui;
    int m_type = 1;
    int m_axes = kAxes;
    bool m_hideAnalog = false;
    QLabel* m_axisLabels[kAxes] = {};
    QLabel* m_headers[kItems] = {};
    QLabel* m_values[kAxes][kItems] = {};
    PanelDragStart m_drag;
};
