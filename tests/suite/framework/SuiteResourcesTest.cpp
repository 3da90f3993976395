// Every icon the shell's windows name is compiled in and readable.

#include "framework/SuiteResources.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

TEST(SuiteResourcesTest, EveryIconLoads)
{
    EnsureWidgetApplication();
    InitSuiteResources();
    for (const char* name : {"TervoSuite.ico",     "cascade.png",       "stack.png",
                             "terminalSide.png",   "window layout.png", "Advanced_Settings.png",
                             "Main_Help.png",      "Dev-Disc.png",      "Dev-Conn.png",
                             "reconnect.png",      "Abort.png",         "Main_Term.png",
                             "Main_Editor.png",    "Main_Watch.png",    "Main_Scope.png",
                             "watch.png",          "Main_Tuner.png",    "Device_Configuration.png",
                             "sources.png",        "Redock.png",        "Auto_Caps.png",
                             "Auto_Repeat.png",    "DLProgram.png",     "ULProgram.png",
                             "Download_Array.png", "Upload_Array.png",  "GreenLed-64.png",
                             "RedLed-64.png",      "Show_Points.png",   "Trace_Data_Points.png",
                             "Auto_Scale.png",     "Show_Cursors.png",  "document-print-4.png"}) {
        const QString path = QStringLiteral(":/icon/") + QLatin1String(name);
        EXPECT_FALSE(QImage(path).isNull()) << name;
    }
    QImageReader programIcon(QStringLiteral(":/icon/TervoSuite.ico"));
    EXPECT_EQ(programIcon.format(), QByteArray("ico"));
    EXPECT_GE(programIcon.imageCount(), 2);  // several sizes in one file
}

}  // namespace
