/*
 * Builds a ToolEditor without a client or a controller, so that window tests need no connection.
 * The constructor takes the window through its set-up calls, and the window's settings and files
 * live in the sandbox. Write, Path and Bytes work with files below the sandbox root,
 * AnswerFileDialog queues the reply to the next modal file dialog, and TabTexts, OutputLines and
 * Document read the window back. An answer has to be queued before the action that opens the
 * dialog, because that action blocks until the dialog closes.
 */
#pragma once
// An Editor window as its container makes it, in a settings sandbox, with helpers to write
// program files, answer the file dialogs and read what the window shows.

#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/CEditorTabWidget.h"
#include "tools/program/editor/DockInformation.h"
#include "tools/program/editor/FrameEditor.h"
#include "tools/program/editor/FrameProject.h"
#include "tools/program/editor/ToolEditor.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// A list of Latin-1 texts (the suite builds without implicit conversions).
inline QStringList Strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    // A null pointer becomes a null QString, which fromLatin1("") would not give; this lets a test
    // tell null and empty texts apart.
    for (const char* text : texts)
        list << (text ? QString::fromLatin1(text) : QString());
    return list;
}

class EditorWindowFixture : public ::testing::Test
{
protected:
    static QString Profile() { return QStringLiteral("Lab"); }

    EditorWindowFixture()
    {
        EnsureWidgetApplication();
        // Made in the body, after the members are initialised, so the application and the settings
        // sandbox exist before the window does.
        editor = std::make_unique<ToolEditor>();
        editor->SetViewState(CTervoTool::ViewHidden);
        editor->SetClient(nullptr, nullptr);
        editor->RestoreWindowSettings(Profile(), 0, {}, false);
        ConnectionStatus status;
        // Window number 1 is the one that tests must use again when they list this window among
        // others.
        status.window = 1;
        editor->SetConnectionInfo(status);
        editor->SetFloating(false);
    }
    ~EditorWindowFixture() override { editor.reset(); }

    QString Path(const QString& name) const { return sandbox.Root() + QLatin1Char('/') + name; }
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        // The name may contain folders, as in "cell/motion.vxr", and QFile doesn't create missing
        // folders itself.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QDir::cleanPath(path);
    }
    QByteArray Bytes(const QString& path) const
    {
        QFile file(path);
        // The marker keeps a file that can't be opened apart from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // The file dialog answered with these files, or cancelled when there are none.
    void AnswerFileDialog(const QStringList& paths)
    {
        answerer.AnswerWith([paths](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            if (paths.isEmpty()) {
                dialog->reject();
                return;
            }
            if (paths.size() == 1) {
                files->selectFile(paths.first());
            } else {
                // Several names typed as the dialog takes them: each in quotes.
                QString joined;
                for (const QString& path : paths)
                    joined += QLatin1Char('"') + path + QStringLiteral("\" ");
                auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                // Two paths give "/r/a.vxr" "/r/b.vxr" with the quotes kept; trimming only takes
                // off the blank after the last one.
                name->setText(joined.trimmed());
            }
            // QFileDialog's accept is protected, so it is called by name.
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    QAction* Action(const char* name) const { return editor->Action(name); }
    QStringList TabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < editor->Tabs()->count(); ++i)
            texts << editor->Tabs()->tabText(i);
        return texts;
    }
    QStringList OutputLines() const
    {
        const QString text = editor->Dock()->OutputBrowser()->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    FrameEditor* Document(int index) const { return editor->Manager()->Document(index); }

    // Declared first and so initialised first: the members below and the window may rely on a
    // running application.
    QApplication* app = EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ModalAnswerer answerer;
    // Declared last, so it would also be destroyed first, while the sandbox and the answerer still
    // exist.
    std::unique_ptr<ToolEditor> editor;
};
