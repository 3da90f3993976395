#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;

// The trimmed ConnectDisplay of every element of <group>/Connections, in order. The argument
// is used as the group name as it is.
QStringList ProfileConnectionDisplays(const QString& group);

// Replaces the preview labels in the layout by one row per text: "Tab <n>:" and the text, or
// "Disconnected" for an empty text or when the connections are not restored.
void ShowConnectionPreview(QGridLayout* layout, QList<QLabel*>& labels, const QStringList& texts,
                           bool connected);
