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
    for (const char* name : {"TervoSuite.ico",
                             "cascade.png",
                             "stack.png",
                             "terminalSide.png",
                             "window layout.png",
                             "Advanced_Settings.png",
                             "Main_Help.png",
                             "Dev-Disc.png",
                             "Dev-Conn.png",
                             "reconnect.png",
                             "Abort.png",
                             "Main_Term.png",
                             "Main_Editor.png",
                             "Main_Watch.png",
                             "Main_Scope.png",
                             "watch.png",
                             "Main_Tuner.png",
                             "Device_Configuration.png",
                             "sources.png",
                             "Redock.png",
                             "Auto_Caps.png",
                             "Auto_Repeat.png",
                             "DLProgram.png",
                             "ULProgram.png",
                             "Download_Array.png",
                             "Upload_Array.png",
                             "GreenLed-64.png",
                             "RedLed-64.png",
                             "New_Program.png",
                             "New_Project.png",
                             "document-open-4.png",
                             "project-open-3.png",
                             "Save.png",
                             "document-save-as-3.png",
                             "document-close-4.png",
                             "project-development-close-all.png",
                             "document-print-4.png",
                             "edit-undo-3.png",
                             "edit-redo-3.png",
                             "edit-cut-3.png",
                             "edit-copy-3.png",
                             "edit-paste-3.png",
                             "edit-select-all-4.png",
                             "Find_Replace.png",
                             "DLProject.png",
                             "Execute.png",
                             "Halt_Execution.png",
                             "Show_Points.png",
                             "Trace_Data_Points.png",
                             "Auto_Scale.png",
                             "Show_Cursors.png"}) {
        const QString path = QStringLiteral(":/icon/") + QLatin1String(name);
        EXPECT_FALSE(QImage(path).isNull()) << name;
    }
    QImageReader programIcon(QStringLiteral(":/icon/TervoSuite.ico"));
    EXPECT_EQ(programIcon.format(), QByteArray("ico"));
    EXPECT_GE(programIcon.imageCount(), 2);  // several sizes in one file
}

}  // namespace
