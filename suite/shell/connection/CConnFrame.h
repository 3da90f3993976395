#pragma once
// The abstract connection browser the launcher talks to: it says when the user has chosen
// (the choice is in GetSelectionList) or closed the browser without a choice.

#include "shell/connection/ConnectionSelection.h"

#include <QFrame>
#include <QList>

class CConnFrame : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;

    virtual QList<ConnectionSelection> GetSelectionList() const = 0;

signals:
    void FireSelectChanged();
    void FireSelectCancelled();
};
