#pragma once

#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

class QLabel;
namespace Ui {
class FormEthGroup;
}

// "Ethernet Status": the status byte of each Ethernet handle A to H ("0x" and lower-case hex),
// the first eight bytes of the 24-byte "GeneralStatus" block.
class FormEthGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHandles = 8;

    explicit FormEthGroup(QWidget* parent = nullptr);
    ~FormEthGroup() override;

    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    QLabel* HandleLabel(int handle) const { return m_values[handle]; }
    QWidget* GroupBox() const;

signals:
    void FireStartDragMap(QString keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    QString DragKeys(const QWidget* child) const;

    std::unique_ptr<Ui::FormEthGroup> m_ui;
    QLabel* m_letters[kHandles] = {};
    QLabel* m_values[kHandles] = {};
    PanelDragStart m_drag;
};
