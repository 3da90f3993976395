#pragma once

#include <QWidget>

class QTextEdit;

// The line numbers beside a program text, counted from 0, right-aligned; only the visible lines
// are drawn. The program tools place no line markers, so the bar shows numbers only.
class CLineBar : public QWidget
{
    Q_OBJECT

public:
    explicit CLineBar(QWidget* parent = nullptr);

    // Numbers this text widget and repaints on each layout change and vertical scroll.
    void SetEditor(QTextEdit* editor);
    // Fixes the width for four-digit numbers.
    void AdjustWidth();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTextEdit* m_editor = nullptr;
};
