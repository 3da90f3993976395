#pragma once
// The tuner's test-profile page: how the axis is moved while its response is recorded (a step,
// a sine wave, a profiled move or a program of the user's started with XQ) and how long and how
// densely it is recorded. Its values travel as one TunerProfileSetting.

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <memory>

#include "data/catalogue/ControllerInfo.h"
#include "tools/tuner/program/TunerProfileSetting.h"

namespace Ui {
class FormProfileSetting;
}

class FormProfileSetting : public QWidget
{
    Q_OBJECT

public:
    explicit FormProfileSetting(QWidget* parent = nullptr);
    ~FormProfileSetting() override;

    void SetProfileSetting(const TunerProfileSetting& setting);
    // Keeps the controller's description, then reads the record from the page.
    TunerProfileSetting GetProfileSetting(const ControllerInfo& controller);
    // Keeps the three and fits the record-time range to them.
    void SetRecordTiming(const ControllerInfo& controller, double sampleTimeTM, int arraySpace);
    // Lists the labels of a controller program; with keepFile set, a chosen XQ file wins.
    void SetProgramLabels(const QStringList& lines, bool keepFile);

    // The profile whose remembered folder the file dialogs open in.
    void SetProfileName(const QString& profile) { m_profileName = profile; }
    QString ProfileName() const { return m_profileName; }
    // The tuning program chosen in the (hidden) tuner-script group.
    QString TunerFile() const { return m_tunerFile; }

    // Samples per record for an "RC Rate" item (index), the interval and count they give.
    static int SamplesPerRecord(int rateIndex, const ControllerInfo& controller);
    static double RecordIntervalMs(int rateIndex, const ControllerInfo& controller,
                                   double sampleTimeTM);

signals:
    void FireStoreSetting();
    void FireCancelChanges();
    void FireRequestDefaultProgram();

protected slots:
    void OnBrowseFile();
    void OnBrowseTuner();
    void OnRCChanged(int index);
    void on_ButtonXQDefault_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyRecordTimeRange();
    void ResetLabels();
    void AddLabels(const QStringList& lines);
    static QString FileNameOf(const QString& path);

    std::unique_ptr<Ui::FormProfileSetting> m_ui;
    QString m_xqFile;     // the XQ program file, empty when none
    QString m_tunerFile;  // the tuning program file of the tuner-script group
    QString m_profileName;
    double m_sampleTimeTM = 1000.0;
    int m_arraySpace = 8000;
    ControllerInfo m_controller;
    QList<QMetaObject::Connection> m_connections;
};
