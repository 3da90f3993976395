/*
 * Builds tool events and tests their type range; the constructor itself tests nothing.
 */
#include "framework/CToolEvent.h"

bool IsToolEventType(int type)
{
    return type > kToolEventTypeFloor && type < kToolEventTypeCeiling;
}

CToolEvent::CToolEvent(int type, int kind, const QString& module)
    : QEvent(static_cast<QEvent::Type>(type)), m_kind(kind), m_module(module)
{}
