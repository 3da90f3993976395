#pragma once

#include "tools/monitor/viewer/panels/PanelDragStart.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QWidget>

#include <memory>

class FormIoPanel;
class QLabel;
namespace Ui {
class FormStatusGroup;
}

// "General Status": the record's sample count, the controller's error code and one LED per
// program thread. The type (the Viewer's page: 1, 3 or 5) says where the error code and the
// thread status lie in that family's record; type 3 has four threads.
class FormStatusGroup : public QWidget
{
    Q_OBJECT

public:
    FormStatusGroup(int type, QWidget* parent = nullptr);
    ~FormStatusGroup() override;

    void ShowDataRecord(QString prefix, const ViewerFieldTable& table, const QByteArray& record);

    QLabel* SampleLabel() const;
    QLabel* ErrorLabel() const;
    FormIoPanel* ThreadLeds() const { return m_threadLeds; }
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

    std::unique_ptr<Ui::FormStatusGroup> m_ui;
    int m_type = 1;
    QLabel* m_sampleLabel = nullptr;
    QLabel* m_sample = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_threadLabel = nullptr;
    FormIoPanel* m_threadNumbers = nullptr;
    FormIoPanel* m_threadLeds = nullptr;
    PanelDragStart m_drag;
};
