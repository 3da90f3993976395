#pragma once

#include <QEvent>
#include <QString>

// Tool event types lie strictly between these two.
constexpr int kToolEventTypeFloor = 3000;
constexpr int kToolEventTypeCeiling = 3900;
// A program document moves from one Editor window to another (kind 1).
constexpr int kToolEventMoveDocument = 3110;
// Open the Source tool for a connection window (kind 8: handled by the launcher).
constexpr int kToolEventChooseSources = 3801;

// True when 3000 < type < 3900.
bool IsToolEventType(int type);

// An application event that carries a module text (XML with root "module") to the container
// of a tool kind, or to the launcher for kind 8. Posted to the application object, which
// owns and deletes it.
class CToolEvent : public QEvent
{
public:
    CToolEvent(int type, int kind, const QString& module);

    int Kind() const { return m_kind; }
    QString Module() const { return m_module; }

private:
    int m_kind;        // tool kind whose container receives the event; 8 the launcher
    QString m_module;  // the XML payload with the tool link
};
