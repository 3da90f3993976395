/*
 * Builds the QApplication on the first call and returns the same pointer on later ones.
 */
#include "support/suite/framework/WidgetApplication.h"

#include "framework/RegisterSuiteMetaTypes.h"

#include <QApplication>

QApplication* EnsureWidgetApplication()
{
    // QApplication keeps references to argc and argv, so both must outlive it.
    static int argc = 1;
    static char programName[] = "tervo-test";
    static char* argv[] = {programName, nullptr};
    static QApplication* application = [] {
        auto* made = new QApplication(argc, argv);
        RegisterSuiteMetaTypes();
        return made;
    }();
    return application;
}
