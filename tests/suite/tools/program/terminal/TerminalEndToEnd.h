#pragma once
// Typing into a Terminal made by its container for a page connected to the simulator.

#include "tools/program/terminal/ToolTerminal.h"

#include "support/suite/endtoend/ToolFixture.h"
#include "support/suite/framework/ModalAnswerer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>

namespace terminaltest {

inline QTextEdit* Pane(ToolTerminal* terminal, const char* name)
{
    return terminal->findChild<QTextEdit*>(QLatin1String(name));
}

// Keys as the platform delivers them, with their text.
inline void Type(ToolTerminal* terminal, const QString& text)
{
    for (QChar c : text) {
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Pane(terminal, "EditDisplay"), &press);
    }
}

inline void Send(ToolTerminal* terminal, const QString& line)
{
    Type(terminal, line);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(Pane(terminal, "EditDisplay"), &enter);
}

}  // namespace terminaltest
