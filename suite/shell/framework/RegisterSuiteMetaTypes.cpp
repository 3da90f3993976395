#include "shell/framework/RegisterSuiteMetaTypes.h"

#include "common/TervoTypes.h"
#include "client/channel/CTervoClient.h"

#include <QMetaType>
#include <QTextCharFormat>

void RegisterSuiteMetaTypes()
{
    // The three wire types are typedefs of the same integers; the names are what the signal
    // signatures carry, so each name is registered.
    qRegisterMetaType<TervoEvent>("TervoEvent");
    qRegisterMetaType<TervoId>("TervoId");
    qRegisterMetaType<TervoError>("TervoError");
    qRegisterMetaType<QTextCharFormat*>("QTextCharFormat*");
    RegisterTervoClientMetaTypes();
}
