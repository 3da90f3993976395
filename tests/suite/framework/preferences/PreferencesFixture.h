/*
 * Builds a private world for each dialog test and turns settings records into comparable text. The
 * fixture's constructor points TERVO_DATA_DIR at a temporary directory and puts the catalogue
 * there. A test then writes the Lab profile's lines, opens the dialog on that profile and looks up
 * its widgets by object name. The text functions stand apart from the fixture and need only a
 * record.
 */
#pragma once
// The Preferences dialog's tests: a sandboxed settings file, a small controller catalogue of
// their own, and the record written out field by field so that two records compare as text.

#include "framework/preferences/DialogToolProperty.h"
#include "settings/ToolSettings.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace preferencestest {

// Three models, the middle one the catalogue's default.
inline const QByteArray kCatalogue =
    "<tervoCatalogue>\n"
    "  <default name=\"VXR2040\"/>\n"
    "  <controller flag=\"21\" name=\"VXR1010\">Single-axis controller</controller>\n"
    "  <controller flag=\"22\" name=\"VXR2040\">Four-axis controller</controller>\n"
    "  <controller flag=\"24\" name=\"VXR7040\">Four-axis motion controller</controller>\n"
    "</tervoCatalogue>\n";

// Colours are written as #rrggbb, so alpha does not take part in a comparison, and a brush that
// was never set reads the same as black. The italic flag comes out as 0 or 1.
inline QString FormatText(const SyntaxFormatEntry& entry)
{
    return QStringLiteral("%1:%2/%3/%4/%5/%6/%7")
        .arg(entry.type)
        .arg(entry.format.foreground().color().name())
        .arg(entry.format.background().color().name())
        .arg(entry.format.fontItalic())
        .arg(entry.format.fontWeight())
        .arg(entry.format.fontFamily())
        .arg(entry.format.fontPointSize());
}

// Every field of the record, one "name=value" per line.
inline QString RecordText(const ToolSettings& record)
{
    QStringList lines = {
        QStringLiteral("DefaultFolder=") + record.DefaultFolder,
        QStringLiteral("OfflineDevice=") + record.OfflineDevice,
        QStringLiteral("GeneralAbortType=%1").arg(record.GeneralAbortType),
        QStringLiteral("EnableAutoComplete=%1").arg(record.EnableAutoComplete),
        QStringLiteral("EnableVxrHelper=%1").arg(record.EnableVxrHelper),
        QStringLiteral("SaveProfileOnExit=%1").arg(record.SaveProfileOnExit),
        QStringLiteral("DisableCompression=%1").arg(record.DisableCompression),
        QStringLiteral("MessageBufferSize=%1").arg(record.MessageBufferSize),
        QStringLiteral("MessageRate=%1").arg(record.MessageRate),
        QStringLiteral("LauncherLargeIcon=%1").arg(record.LauncherLargeIcon),
        QStringLiteral("DocFont=") + record.DocFont.toString(),
        QStringLiteral("DocForeground=") + record.DocForeground.name(),
        QStringLiteral("DocBackground=") + record.DocBackground.name(),
        QStringLiteral("TabSize=%1").arg(record.TabSize),
        QStringLiteral("DocIndentSize=%1").arg(record.DocIndentSize),
        QStringLiteral("TerminalAutoRepeatTime=%1").arg(record.TerminalAutoRepeatTime),
        QStringLiteral("TerminalLogSize=%1").arg(record.TerminalLogSize),
        QStringLiteral("TerminalIssueTc1=%1").arg(record.TerminalIssueTc1),
        QStringLiteral("TunerRestore=%1").arg(record.TunerRestore),
        QStringLiteral("TunerAbortType=%1").arg(record.TunerAbortType),
        QStringLiteral("EditorRunAfterDownload=%1").arg(record.EditorRunAfterDownload),
        QStringLiteral("EditorAbortType=%1").arg(record.EditorAbortType),
        QStringLiteral("SystemShowSelection=%1").arg(record.SystemShowSelection),
        QStringLiteral("SystemRestoreConfig=%1").arg(record.SystemRestoreConfig),
        QStringLiteral("SystemRestoreVariable=%1").arg(record.SystemRestoreVariable),
        QStringLiteral("SystemRestoreProgram=%1").arg(record.SystemRestoreProgram),
        QStringLiteral("TimeBXTimeout=%1").arg(record.TimeBXTimeout),
        QStringLiteral("TimeBurnTimeout=%1").arg(record.TimeBurnTimeout),
    };
    // Entries keep the list's order, so the same formats in another order give a different text;
    // an empty list adds no line.
    for (const SyntaxFormatEntry& entry : record.SyntaxFormat)
        lines.append(QStringLiteral("SyntaxFormat=") + FormatText(entry));
    return lines.join(QLatin1Char('\n'));
}

// GoogleTest builds a new object for each test, so no test sees the catalogue file or settings
// another one wrote.
class PreferencesFixture : public ::testing::Test
{
protected:
    // Runs once, before the first fixture object is built, because widgets cannot be created
    // without an application object.
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    PreferencesFixture()
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function with a
        // value expression, which a constructor does not allow.
        EXPECT_TRUE(m_data.isValid());
        // The variable belongs to the whole process and outlives the fixture; the final 1 lets
        // each new fixture overwrite the previous directory.
        setenv("TERVO_DATA_DIR", QFile::encodeName(m_data.path()).constData(), 1);
        WriteCatalogue(kCatalogue);
    }

    // Replaces the fixture's "controller.xml"; an empty text removes it.
    void WriteCatalogue(const QByteArray& text)
    {
        const QString path = QDir(m_data.path()).filePath(QStringLiteral("controller.xml"));
        // Removing a file that is not there merely returns false, as on the constructor's first
        // call, so the result is ignored.
        QFile::remove(path);
        if (text.isEmpty()) return;
        QFile file(path);
        // A failure here leaves only this function; the calling test carries on unless it checks
        // for fatal failures itself.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // A settings file whose profile "Lab" holds these ToolProperty lines.
    void WriteLabPreferences(const QByteArray& lines)
    {
        // The lines are appended straight after AutoLoad, so they fall into [Lab] as long as they
        // bring no section header of their own.
        m_sandbox.WriteSettings("[General]\nStartup=Lab\n\n[Lab]\nAutoLoad=true\n" + lines);
    }

    static std::unique_ptr<DialogToolProperty> Open(int page = DialogToolProperty::PageCodeGeneral)
    {
        return std::make_unique<DialogToolProperty>(QStringLiteral("Lab"), page);
    }

    // Searches the dialog's whole child tree for both name and type. A miss records a failure but
    // still returns null, so callers must check before using the pointer. The dialog keeps
    // ownership of the widget.
    template <typename Widget>
    static Widget* Find(const QWidget* dialog, const char* name)
    {
        auto* widget = dialog->findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    ProfileSandbox m_sandbox;
    // Deletes the directory with its contents when the fixture is destroyed.
    QTemporaryDir m_data;
};

}  // namespace preferencestest
