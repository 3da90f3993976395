#pragma once

#include <QFrame>

#include <memory>

class QVBoxLayout;
namespace Ui {
class WidgetResizeStack;
}

// A stack of widgets of which only the current one is shown, and which, unlike a stacked
// widget, is only as large as its current widget: hidden widgets take no room in its box
// layout, so its size hint is that of the current widget alone.
class WidgetResizeStack : public QFrame
{
    Q_OBJECT

public:
    explicit WidgetResizeStack(QWidget* parent = nullptr);
    ~WidgetResizeStack() override;

    void setCurrentIndex(int index);
    int count() const;
    QWidget* widget(int index) const;
    int currentIndex() const { return m_currentIndex; }
    QWidget* currentWidget() const;
    int indexOf(QWidget* widget) const;
    int addWidget(QWidget* widget);
    void insertWidget(int index, QWidget* widget);
    void removeWidget(QWidget* widget);

private:
    std::unique_ptr<Ui::WidgetResizeStack> m_ui;  // an empty form
    QVBoxLayout* m_layout;                        // its items are the stacked widgets in order
    int m_currentIndex = -1;                      // kept even when out of range
};
