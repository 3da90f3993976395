#pragma once
// The tuner's command check and the readers of the numbers in a controller's replies. The
// controller always answers numbers in the C form ("64.0000"); the readers never throw and read
// anything they cannot make sense of as 0.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include "common/TervoTypes.h"

class CTervoClient;
class QWidget;

// True when the command succeeded. A negative result, or a reply holding the controller's '?',
// shows a critical box on `parent` that begins with "Failed to issue "; for a '?' the client is
// asked for the controller's text of its last error ("TC1") first.
bool CheckCommandReply(QWidget* parent, CTervoClient* client, TervoError result,
                       const QString& command, const QByteArray& reply);

// The cleaned reply as a number: C form first, then the user's locale; 0 when neither reads.
double ReplyToDouble(const QByteArray& reply);
// The cleaned reply up to its first '.', as an unsigned 32-bit decimal; 0 otherwise.
quint32 ReplyToUInt(const QByteArray& reply);
// As ReplyToUInt, signed.
qint32 ReplyToInt(const QByteArray& reply);
// The values of an array upload: one per CR-ended part, the last part (the prompt) dropped.
QList<qint32> ParseArrayReply(const QByteArray& reply);
