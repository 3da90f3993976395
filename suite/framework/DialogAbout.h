#pragma once

#include <QDialog>

// The tools' About box: the product name and version in bold, the maker's notice and a Close
// button. Built in code; deleted when it closes.
class DialogAbout : public QDialog
{
    Q_OBJECT

public:
    explicit DialogAbout(QWidget* parent = nullptr);
};
