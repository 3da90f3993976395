/*
 * Makes two pointer types known to Qt under their written names.
 */
#include "language/LanguageMetaTypes.h"

#include <QMetaType>
#include <QTextCharFormat>
#include <QWidget>

void RegisterTervoLanguageMetaTypes()
{
    qRegisterMetaType<QTextCharFormat*>("QTextCharFormat*");
    qRegisterMetaType<QWidget*>("QWidget*");
}
