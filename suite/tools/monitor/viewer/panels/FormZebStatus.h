#pragma once

#include "data/catalogue/ControllerInfo.h"
#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

class QLabel;
namespace Ui {
class FormZebStatus;
}

// "General Information" of the remote-I/O units: sample count, error code, four status LEDs,
// and (type 2) the pulse counter, the counters ZC and ZD and the encoder positions of the
// variant. Type 4 (the remote-I/O unit with axes) shows the first rows only. A value is shown
// when it differs from the one shown last; the sample count every time.
class FormZebStatus : public QWidget
{
    Q_OBJECT

public:
    // The rows of the form.
    enum Row {
        RowSample,
        RowError,
        RowPulse,
        RowZc,
        RowZd,
        RowProgram,
        RowWaitIn,
        RowTrace,
        RowEcho,
        RowEncoder,
        RowEncoder1,
        RowEncoder2,
        RowEncoder3,
        kRows
    };
    static constexpr int kEncoders = 4;

    FormZebStatus(int type, QWidget* parent = nullptr);
    ~FormZebStatus() override;

    // Keeps the description and shows the rows of its variant.
    void SetControllerInfo(ControllerInfo info);
    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    QLabel* RowLabel(int row) const { return m_labels[row]; }
    QLabel* Value(int row) const { return m_values[row]; }
    QWidget* GroupBox() const;

signals:
    void FireStartDragMap(QString keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void SetRowVisible(int row, bool visible);
    void ShowIfChanged(int row, qint64 value, qint64 last);
    QString DragKeys(const QWidget* child) const;

    std::unique_ptr<Ui::FormZebStatus> m_ui;
    int m_type = 2;
    ControllerInfo m_controller;
    QLabel* m_labels[kRows] = {};
    QLabel* m_values[kRows] = {};
    // The values shown last.
    quint16 m_status = 0;
    quint32 m_pulse = 0;
    qint32 m_zc = 0;
    qint32 m_zd = 0;
    qint32 m_encoder = 0;
    qint32 m_encoders[kEncoders] = {};
    PanelDragStart m_drag;
};
