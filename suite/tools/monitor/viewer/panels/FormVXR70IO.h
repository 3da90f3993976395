#pragma once

#include "tools/monitor/viewer/panels/IoChannelGrids.h"
#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FormVXR70IO;
}

// "IO Ports" of the single-axis controllers: two banks of digital inputs and outputs, two
// analog inputs and two analog outputs. The first analog input is the axis's own, kept in the
// axis block; the others come from the general I/O block.
class FormVXR70IO : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBanks = 2;
    static constexpr int kChannels = 2;

    explicit FormVXR70IO(QWidget* parent = nullptr);
    ~FormVXR70IO() override;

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

    std::unique_ptr<Ui::FormVXR70IO> m_ui;
    std::unique_ptr<DigitalBankGrid> m_digital;
    std::unique_ptr<AnalogChannelGrid> m_analog;
    PanelDragStart m_drag;
};
