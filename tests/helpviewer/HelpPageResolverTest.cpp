// Which page a request names, with the source tree's own pages.

#include "HelpPageResolver.h"

#include "support/suite/framework/QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(HelpPageResolverTest, PlainNamesFindTheirPagesAndAnythingElseTheIndex)
{
    // Without TERVO_SOURCE_DIR in the environment the path would begin at "/data/doc" and the
    // pages would not be those of the source tree.
    const QString doc = qEnvironmentVariable("TERVO_SOURCE_DIR") + QStringLiteral("/data/doc");
    const HelpPageResolver resolver(doc);
    // The fields are separated by '#'. In a $2 request the third and fourth name a folder and a
    // page in it, and if that page is missing, the second field's page is shown: comref with NOPE
    // gives terminal.html. "x" has no page, so the requests that carry it end at the index.
    const struct {
        const char* request;
        const char* page;
    } cases[] = {
        {"TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL", "terminal.html"},
        {"TERVOSUITE$DEV_HELP$1#Editor##MENU:EDITOR", "editor.html"},
        {"TERVOSUITE$DEV_HELP$2#Terminal#comref#SP", "comref/SP.html"},
        {"TERVOSUITE$DEV_HELP$0#Terminal##SP", "terminal.html"},
        {"TERVOSUITE$DEV_HELP$2#Terminal#comref#NOPE", "terminal.html"},
        {"TERVOSUITE$DEV_HELP$1#Tuner##MENU:TUNER", "index.html"},  // no page yet
        {"", "index.html"},
        {"garbage", "index.html"},
        {"TERVOSUITE$DEV_HELP$1#x##MENU:../x", "index.html"},
        {"TERVOSUITE$DEV_HELP$2#x#..#index", "index.html"},
        {"TERVOSUITE$DEV_HELP$2#x#comref#../../etc/passwd", "index.html"},
        {"TERVOSUITE$DEV_HELP$0#/etc/passwd##k", "index.html"},
        {"TERVOSUITE$DEV_HELP$2#x#comref/..#SP", "index.html"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(resolver.PageFor(QLatin1String(row.request)),
                  doc + QLatin1Char('/') + QLatin1String(row.page))
            << row.request;
}

// The fixture's doc folder has a page beside it, "secret.html": a loosened check would find it.
TEST(HelpPageResolverTest, NoRequestReachesAPageBesideTheDocFolder)
{
    const QString doc =
        qEnvironmentVariable("TERVO_SOURCE_DIR") + QStringLiteral("/tests/helpviewer/data/doc");
    // A missing page also gives the index, so without this check the test would pass even if the
    // fixture had moved.
    ASSERT_TRUE(QFile::exists(doc + QStringLiteral("/../secret.html")));
    const HelpPageResolver resolver(doc);
    // A request that does find its page shows that the index answers below are refusals, not the
    // sign of an unreadable folder.
    EXPECT_EQ(resolver.PageFor(QStringLiteral("TERVOSUITE$DEV_HELP$1#Terminal##MENU:TERMINAL")),
              doc + QStringLiteral("/terminal.html"));
    // The upper-case form matters because names are lowered to find a page, as TERMINAL finds
    // terminal.html, so "../SECRET" would turn into the real file's path.
    for (const char* request : {
             "TERVOSUITE$DEV_HELP$1#x##MENU:../secret",
             "TERVOSUITE$DEV_HELP$1#x##MENU:../SECRET",
             "TERVOSUITE$DEV_HELP$2#x#..#secret",
             "TERVOSUITE$DEV_HELP$2#x#comref#../../secret",
             "TERVOSUITE$DEV_HELP$2#x#comref/../..#secret",
             "TERVOSUITE$DEV_HELP$0#../secret##k",
             "TERVOSUITE$DEV_HELP$0#..\\secret##k",
         })
        EXPECT_EQ(resolver.PageFor(QLatin1String(request)), doc + QStringLiteral("/index.html"))
            << request;
}

}  // namespace
