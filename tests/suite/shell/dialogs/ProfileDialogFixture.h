#pragma once
// The Profile Manager's tests: a sandboxed settings file with a few profiles, and what the
// dialogs show, read back from their forms.

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace profiletest {

// Three user profiles ("Bench" auto-loads two connections, "Lab" is the start-up profile and
// does not auto-load, "Line 2" is empty), the default profile and a bookmark.
inline const QByteArray kProfiles = "[General]\nStartup=Lab\n\n"
                                    "[Bench]\nAutoLoad=true\n"
                                    "Connections\\1\\ConnectId=eth:tcp:127.0.0.2:23\n"
                                    "Connections\\1\\ConnectDisplay=\" VXR7040 at 127.0.0.2 \"\n"
                                    "Connections\\2\\ConnectId=\n"
                                    "Connections\\2\\ConnectDisplay=\n"
                                    "Connections\\size=2\n\n"
                                    "[Bookmark]\n1\\Name=Shop floor\nsize=1\n\n"
                                    "[Default]\nAutoLoad=true\n\n"
                                    "[Lab]\nAutoLoad=false\n"
                                    "Connections\\1\\ConnectId=COM3\n"
                                    "Connections\\1\\ConnectDisplay=VXR1010 on COM3\n"
                                    "Connections\\size=1\n\n"
                                    "[Line%202]\nAutoLoad=true\n";

// The texts of the preview labels, in the order they were laid out.
inline QStringList PreviewTexts(const QWidget* dialog)
{
    QStringList texts;
    const auto* layout = dialog->findChild<QGridLayout*>(QStringLiteral("ConnectLayout"));
    EXPECT_NE(layout, nullptr);
    if (layout == nullptr) return texts;
    for (int index = 0; index < layout->count(); ++index) {
        if (const auto* label = qobject_cast<QLabel*>(layout->itemAt(index)->widget()))
            texts.append(label->text());
    }
    return texts;
}

template <typename Widget>
Widget* Find(const QWidget* dialog, const char* name)
{
    auto* widget = dialog->findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

class ProfileDialogFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }
    ProfileDialogFixture() { m_sandbox.WriteSettings(kProfiles); }

    ProfileSandbox m_sandbox;
};

}  // namespace profiletest
