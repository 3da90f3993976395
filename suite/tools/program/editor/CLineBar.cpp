#include "tools/program/editor/CLineBar.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>

namespace {

// Measured for the width, never drawn: four digits and a little room.
const QString kWidthSample = QStringLiteral("0000\n ");

// The first line whose bottom is at or below y; lines not laid out yet count as below.
QTextBlock FirstBlockBelow(const QTextDocument& document, int y)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    int low = 0;
    int high = document.blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTextBlock block = document.findBlockByNumber(middle);
        const bool laidOut = block.layout() && block.layout()->lineCount() > 0;
        if (laidOut && layout->blockBoundingRect(block).bottom() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return document.findBlockByNumber(low);
}

}  // namespace

CLineBar::CLineBar(QWidget* parent) : QWidget(parent) {}

void CLineBar::SetEditor(QTextEdit* editor)
{
    m_editor = editor;
    connect(editor->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            [this] { update(); });
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

void CLineBar::AdjustWidth()
{
    setFixedWidth(fontMetrics().horizontalAdvance(kWidthSample));
}

void CLineBar::paintEvent(QPaintEvent*)
{
    if (!m_editor) return;
    QPainter painter(this);
    QTextDocument* document = m_editor->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int offset = m_editor->verticalScrollBar()->value();
    const int viewBottom = offset + m_editor->viewport()->height();
    const int ascent = fontMetrics().ascent();
    // Start at the line under the scroll offset, found by halving rather than by walking (or
    // hit-testing) from the top: the same picture, as quick at the end of a long program.
    QTextBlock block = FirstBlockBelow(*document, offset);
    for (; block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.bottom() < offset) continue;
        if (rect.top() > viewBottom) break;
        const QString number = QString::number(block.blockNumber());
        const int x = width() - fontMetrics().horizontalAdvance(number);
        const int y = static_cast<int>(std::lround(rect.top())) - offset + ascent;
        painter.drawText(x, y, number);
    }
}
