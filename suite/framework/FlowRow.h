#pragma once

#include <QWidget>

class FlowLayout;

// A row of widgets that wraps like a paragraph when there is not room for it: a FlowLayout
// whose size hint is the whole row on one line, and whose minimum is its widest widget. A
// window with rows like these fits a narrow screen; the height it needs follows its width
// (heightForWidth), which the window applies itself.
class FlowRow : public QWidget
{
    Q_OBJECT

public:
    explicit FlowRow(QWidget* parent = nullptr);

    // Appends the widget to the row (it becomes a child of the row).
    void AddWidget(QWidget* widget);
    // Appends a fixed gap.
    void AddSpace(int width);
    // Spacing within a row and between rows (negative: the style's).
    void SetSpacings(int hSpacing, int vSpacing);

    FlowLayout* Layout() const { return m_layout; }
    QSize sizeHint() const override;

private:
    FlowLayout* m_layout;  // owned by the widget
};
