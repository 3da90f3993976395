#pragma once

#include "data/catalogue/ControllerInfo.h"
#include "tools/monitor/viewer/panels/IoChannelGrids.h"
#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FormZebAnalog;
}

// "IO Ports" of the remote-I/O units: up to eight banks of digital inputs and outputs over
// eight analog input and output channels. How many banks and channels show, and where the
// record keeps them, depends on the unit's variant (SetControllerInfo).
class FormZebAnalog : public QWidget
{
    Q_OBJECT

public:
    explicit FormZebAnalog(QWidget* parent = nullptr);
    ~FormZebAnalog() override;

    void SetControllerInfo(ControllerInfo info);
    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    const DigitalBankGrid& Digital() const { return *m_digital; }
    const AnalogChannelGrid& Analog() const { return *m_analog; }
    QWidget* GroupBox() const;

signals:
    void FireStartDragMap(QString keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString DragKeys(const QWidget* child) const;

    std::unique_ptr<Ui::FormZebAnalog> m_ui;
    std::unique_ptr<DigitalBankGrid> m_digital;
    std::unique_ptr<AnalogChannelGrid> m_analog;
    ControllerInfo m_controller;
    PanelDragStart m_drag;
};
