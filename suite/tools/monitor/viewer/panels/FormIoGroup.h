#pragma once

#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

class FormIoPanel;
class QLabel;
namespace Ui {
class FormIoGroup;
}

// "IO Ports" of the motion controllers: 16 digital inputs and outputs (banks 0 and 1) and the
// eight banks of extended I/O (2 to 9), from the general I/O items of the record. Inputs show a
// clear bit green. The first record shows every row; after it a row is redrawn only when its
// byte differs from the one remembered.
class FormIoGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBanks = 2;
    static constexpr int kExtendedBanks = 8;

    explicit FormIoGroup(QWidget* parent = nullptr);
    ~FormIoGroup() override;

    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    // Rows by bank: 0 and 1 the digital I/O, 2 to 9 the extended banks.
    FormIoPanel* InputRow(int bank) const;
    FormIoPanel* OutputRow(int bank) const;
    QWidget* GroupBox() const;

signals:
    void FireStartDragMap(QString keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildGrid();
    QString DragKeys(const QWidget* child) const;

    std::unique_ptr<Ui::FormIoGroup> m_ui;
    QLabel* m_inputsHeader = nullptr;
    QLabel* m_outputsHeader = nullptr;
    QLabel* m_extendedHeader = nullptr;
    FormIoPanel* m_inputs[kBanks + kExtendedBanks] = {};
    FormIoPanel* m_outputs[kBanks + kExtendedBanks] = {};
    quint16 m_lastInputs = 0;  // the values forwarded last
    quint16 m_lastOutputs = 0;
    quint64 m_lastExtendedInputs = 0;
    quint64 m_lastExtendedOutputs = 0;
    bool m_recordShown = false;  // a record has been shown: the remembered values are on screen
    PanelDragStart m_drag;
};
