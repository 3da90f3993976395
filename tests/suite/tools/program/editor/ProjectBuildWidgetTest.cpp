// The project build: the target text byte for byte, the Output lines, the failures and the
// target kept inside the project's folder.

#include "suite/tools/program/editor/EditorWindowFixture.h"

namespace {

using ProjectBuildWidgetTest = EditorWindowFixture;

// Builds small projects through the editor window and checks the path BuildProject returns, the
// lines on the Output page and the bytes of the target. The parameterised test writes a row's
// members and a project file into a sandbox folder, opens the project in the explorer and builds
// it. Expected texts carry placeholders that are filled in at run time, because the sandbox folder
// is not known when the table is made. Two single tests cover an absolute target outside the
// project and an open member with unsaved text.
struct Member {
    const char* name;
    const char* text;  // nullptr: the file does not exist
};

struct BuildCase {
    const char* name;
    const char* target;
    QList<Member> members;
    const char* expected;       // the target's bytes, {path} standing for the folder; nullptr: none
    QList<const char*> output;  // {path} likewise, {parent} its parent
    // Independent of expected: a build that fails half way still leaves the bytes written so far,
    // so a row may have both expected bytes and false here.
    bool built;
};

// With the folder /tmp/s/work, "{parent}/x.vxo" becomes /tmp/s/x.vxo and "{path}/demo.vxo" becomes
// /tmp/s/work/demo.vxo. The text is taken by value, so the table row stays unchanged.
QString Expand(QString text, const QString& folder)
{
    text.replace(QStringLiteral("{parent}"), QFileInfo(folder).path());
    return text.replace(QStringLiteral("{path}"), folder);
}

class ProjectBuildTest : public EditorWindowFixture, public ::testing::WithParamInterface<BuildCase>
{};

TEST_P(ProjectBuildTest, TheTargetJoinsTheMembersInOrder)
{
    const BuildCase& c = GetParam();
    // Paths are compared as plain text later on, so the folder has to be in its cleaned form.
    const QString folder = QDir::cleanPath(sandbox.Root() + QStringLiteral("/work"));
    QDir().mkpath(folder);
    QByteArray project = "[Build]\nTargetBinary=" + QByteArray(c.target) + "\n\n[Files]\n";
    // Entries count from 1 and the last number doubles as the size: two members give 1\File,
    // 2\File and size=2, no members give size=0.
    int index = 0;
    for (const Member& member : c.members) {
        ++index;
        project += QByteArray::number(index) + "\\File=" + member.name + "\n";
        // A member without text is still listed in the project, which is how a row makes the build
        // meet a missing file.
        if (member.text) Write(QStringLiteral("work/") + QLatin1String(member.name), member.text);
    }
    project += "size=" + QByteArray::number(index) + "\n";
    const QString projectPath = Write(QStringLiteral("work/demo.mcp"), project);
    editor->Explorer()->OpenProjects(projectPath);

    const QString result = editor->BuildProject();
    QStringList expectedOutput;
    for (const char* line : c.output)
        expectedOutput << Expand(QLatin1String(line), folder);
    // The whole list is compared, so an extra, lost or reordered line fails the row.
    EXPECT_EQ(OutputLines(), expectedOutput);
    EXPECT_EQ(result.isEmpty(), !c.built);
    if (c.expected) {
        // Stops only where a build that should succeed returned nothing. A row that expects
        // failure goes on and has its partial target compared.
        ASSERT_FALSE(result.isEmpty() && c.built);
        const QString targetPath =
            Expand(QStringLiteral("{path}/") + QLatin1String(c.target), folder);
        // The extension is added unless the name already ends in it in any letter case: demo
        // becomes demo.vxo, while demo.VXO stays as it is.
        const QString written = targetPath.endsWith(QStringLiteral(".vxo"), Qt::CaseInsensitive)
                                    ? targetPath
                                    : targetPath + QStringLiteral(".vxo");
        EXPECT_EQ(Bytes(written), Expand(QLatin1String(c.expected), folder).toLatin1());
        if (c.built) {
            EXPECT_EQ(result, written);
        }
    }
    if (!c.built) {
        // isVisibleTo asks whether the dock would show if the window did, so the window itself
        // need not be on screen.
        EXPECT_TRUE(editor->Dock()->isVisibleTo(editor.get()));
    }
}

// Fits the targets "demo" and "demo.vxo" alike. Rows with another target spell out their own start
// line.
const char* const kStart = "Start building {path}/demo.vxo";
const char* const kFailed = "Build Project: Build failed.";
const char* const kVerify = "Verify with compression";

// Each member's text is followed by a REM line with its path, and bare line feeds come out as CR
// LF. The exact marker line is repeated between the first member's text and its REM line, but not
// after the second member. In SecondOfThreeMissing the build stops at b.vxr: c.vxr is never
// processed and the target ends in the error line without a line break. In TargetIsAMember the
// expected bytes are the member's own text, which shows that the refused build left it untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectBuildTest,
    ::testing::Values(
        BuildCase{"MarkerAfterTheFirstMemberOnly",
                  "demo",
                  {{"a.vxr", "REM DISABLE COMPRESSION\r\n#A\r\nEN\r\n"},
                   {"b.vxr", "REM DISABLE COMPRESSION\nEN\n"}},
                  "REM DISABLE COMPRESSION\r\n#A\r\nEN\r\nREM DISABLE COMPRESSION\r\n"
                  "REM {path}/a.vxr\r\nREM DISABLE COMPRESSION\r\nEN\r\nREM {path}/b.vxr\r\n",
                  {kStart, "Processing {path}/a.vxr", "Processing {path}/b.vxr", kVerify},
                  true},
        BuildCase{"LowerCaseOrLongerMarkerIsNotRepeated",
                  "demo.vxo",
                  {{"a.vxr", "  rem disable compression\r\nEN"}},
                  "  rem disable compression\r\nEN\r\nREM {path}/a.vxr\r\n",
                  {kStart, "Processing {path}/a.vxr", kVerify},
                  true},
        BuildCase{"MarkerWithMoreTextIsNotRepeated",
                  "demo",
                  {{"a.vxr", "REM DISABLE COMPRESSION NOW\nEN"}},
                  "REM DISABLE COMPRESSION NOW\r\nEN\r\nREM {path}/a.vxr\r\n",
                  {kStart, "Processing {path}/a.vxr", kVerify},
                  true},
        BuildCase{"UpperCaseExtensionKept",
                  "demo.VXO",
                  {{"a.vxr", "EN\r\n"}},
                  "EN\r\nREM {path}/a.vxr\r\n",
                  {"Start building {path}/demo.VXO", "Processing {path}/a.vxr", kVerify},
                  true},
        BuildCase{"SecondOfThreeMissing",
                  "demo",
                  {{"a.vxr", "A\r\n"}, {"b.vxr", nullptr}, {"c.vxr", "C\r\n"}},
                  "A\r\nREM {path}/a.vxr\r\nREM Unable to open source file: {path}/b.vxr",
                  {kStart, "Processing {path}/a.vxr", "Processing {path}/b.vxr",
                   "Unable to open source file: {path}/b.vxr", kFailed},
                  false},
        BuildCase{"NoMembers",
                  "demo",
                  {},
                  nullptr,
                  {"Build Project: There are no VXR files in the active project. Please add a "
                   "VXR file to the active project before attempting to use download project."},
                  false},
        BuildCase{"TargetAboveTheFolder",
                  "../x",
                  {{"a.vxr", "A\r\n"}},
                  nullptr,
                  {"Start building {parent}/x.vxo", "Failed to create target file {parent}/x.vxo",
                   kFailed},
                  false},
        BuildCase{"TargetIsAMember",
                  "a.vxr.vxo",
                  {{"a.vxr.vxo", "A\r\n"}},
                  "A\r\n",
                  {"Start building {path}/a.vxr.vxo",
                   "Failed to create target file {path}/a.vxr.vxo", kFailed},
                  false}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectBuildWidgetTest, AnAbsoluteTargetElsewhereIsRefusedAndNothingIsWritten)
{
    // The folder really exists, so the refusal cannot come from a missing directory.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/x.vxo");
    const QString project =
        Write(QStringLiteral("p/demo.mcp"),
              "[Build]\nTargetBinary=" + outside.toLatin1() + "\n[Files]\n1\\File=a.vxr\nsize=1\n");
    Write(QStringLiteral("p/a.vxr"), "A\r\n");
    editor->Explorer()->OpenProjects(project);
    EXPECT_TRUE(editor->BuildProject().isEmpty());
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_TRUE(OutputLines().contains(QStringLiteral("Failed to create target file ") + outside));
}

TEST_F(ProjectBuildWidgetTest, AModifiedOpenMemberIsSavedBeforeTheBuild)
{
    const QString a = Write(QStringLiteral("p/a.vxr"), "A\r\n");
    // No TargetBinary is given, so the target takes the project's name and lands beside it as
    // demo.vxo.
    const QString project = Write(QStringLiteral("p/demo.mcp"), "[Files]\n1\\File=a.vxr\nsize=1\n");
    editor->Explorer()->OpenProjects(project);
    editor->OpenFilePath(a);
    // The text ends in a line break, so the end is an empty second line and the B becomes a line
    // of its own.
    Document(0)->TextEdit()->moveCursor(QTextCursor::End);
    Document(0)->TextEdit()->insertPlainText(QStringLiteral("B"));
    const QString target = editor->BuildProject();
    EXPECT_EQ(target, QFileInfo(a).path() + QStringLiteral("/demo.vxo"));
    // The member now ends in B without a line break. The build supplies one so that the REM line
    // does not run into it.
    EXPECT_EQ(Bytes(target), "A\r\nB\r\nREM " + a.toLatin1() + "\r\n");
    EXPECT_EQ(OutputLines().at(1), QStringLiteral("Saving changes to ") + a);
    // The break added for the target does not reach the member's own file.
    EXPECT_EQ(Bytes(a), QByteArray("A\r\nB"));
}

}  // namespace
