#include "framework/RegisterSuiteMetaTypes.h"

#include "client/channel/CTervoClient.h"
#include "common/TervoTypes.h"
#include "language/LanguageMetaTypes.h"

#include <QMetaType>

void RegisterSuiteMetaTypes()
{
    // The three wire types are typedefs of the same integers; the names are what the signal
    // signatures carry, so each name is registered.
    qRegisterMetaType<TervoEvent>("TervoEvent");
    qRegisterMetaType<TervoId>("TervoId");
    qRegisterMetaType<TervoError>("TervoError");
    RegisterTervoClientMetaTypes();
    RegisterTervoLanguageMetaTypes();  // the highlighter's QTextCharFormat* among them
}
