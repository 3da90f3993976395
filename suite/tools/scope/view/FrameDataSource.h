#pragma once
// The row of one plotted operand (a source) in its connection's source group: show box,
// operand label in the curve's colour, "Div:" and "Offset:" boxes, and a context menu with
// "Change Color", "Plot d/dt" and "Delete". The row only reports; its curve
// (CScopePlotCurveInfo) and the scope plot act on its signals.
#include <QColor>
#include <QFrame>
#include <QString>
#include <memory>

class CScopeDivision;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
namespace Ui {
class FrameDataSource;
}

class FrameDataSource : public QFrame
{
    Q_OBJECT

public:
    // Both boxes take any value in this range.
    static constexpr double kBoxLimit = 1000000000000.0;
    // Layout position of the Div box, after the show box, the label and "Div:".
    static constexpr int kDivisionBoxPosition = 3;
    // Offset step while the division is 0.
    static constexpr double kZeroDivisionRefStep = 100.0;

    FrameDataSource(int windowId, const QString& key, int plotId, const QColor& color,
                    QWidget* parent = nullptr);
    ~FrameDataSource() override;

    // Sets the Div box; FireDivChanged only when notify. The Offset box steps by |value|.
    void SetDivision(double value, bool notify);
    // The Offset box shows -offset; FireRefChanged only when notify.
    void SetOffset(double offset, bool notify);
    // Steps the Div box through the 1-2-5 series without FireDivChanged.
    void StepDivision(int steps);
    double Division() const;
    double OffsetBoxValue() const;
    // The d/dt flag: the label gains an apostrophe while it is on.
    void SetRateOfChange(bool on);
    bool RateOfChange() const { return m_rateOfChange; }
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }

    int WindowId() const { return m_windowId; }
    int PlotId() const { return m_plotId; }
    const QString& Key() const { return m_key; }
    QColor Color() const { return m_color; }
    QString DisplayLabel() const { return m_displayLabel; }
    CScopeDivision* DivisionBox() const { return m_divisionBox; }
    QDoubleSpinBox* OffsetBox() const;
    QCheckBox* ShowBox() const;
    QLabel* SourceLabel() const;

signals:
    void FireDeleteDataSource(QFrame* row, int windowId, QString key, int plotId);
    void FireSelectPlot(QFrame* row, int windowId, QString key, int plotId, bool select);
    void FireDisplayChanged(int windowId, QString key, int plotId, QString label, QColor color);
    void FireChangeColor(QColor color);
    void FireSetPlotVisible(bool visible);
    void FireDivChanged(double value);
    void FireRefChanged(double value);
    void FirePlotRate(bool on);

public slots:
    void OnShowCustomMenu(const QPoint& point);
    void OnShowDivCustomMenu(const QPoint& point);
    void OnShowRefCustomMenu(const QPoint& point);
    void OnShowPlot(bool show);
    void OnDeleteSource();
    void OnChangeColor();
    void OnChangeRefStep(double value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintLabel(const QColor& color);

    bool m_selected = false;
    bool m_rateOfChange = false;  // "Plot d/dt"
    QColor m_color;
    QString m_displayLabel;  // the key, with "'" while d/dt is on
    int m_windowId = -1;     // connection window of the source
    int m_plotId = -1;       // unique among the plot's curves
    QString m_key;           // data-record map key of the operand
    std::unique_ptr<Ui::FrameDataSource> m_ui;
    CScopeDivision* m_divisionBox = nullptr;
};
