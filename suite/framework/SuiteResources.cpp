#include "framework/SuiteResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIconResource()
{
    Q_INIT_RESOURCE(icons);
}

void InitSuiteResources()
{
    static const bool initialised = [] {
        InitIconResource();
        return true;
    }();
    Q_UNUSED(initialised);
}
