#include "tools/program/editor/CLineBar.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include <cmath>

namespace {

// Measured for the width, never drawn: four digits and a little room.
const QString kWidthSample = QStringLiteral("0000\n ");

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
    // Start at the line under the scroll offset rather than walking from the top: the same
    // picture at any position in a long program.
    const int firstPosition = m_editor->cursorForPosition(QPoint(0, 0)).position();
    QTextBlock block = document->findBlock(firstPosition);
    while (block.isValid() && block.previous().isValid() &&
           layout->blockBoundingRect(block.previous()).bottom() >= offset)
        block = block.previous();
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
