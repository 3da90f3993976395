// Which page a request names, with the source tree's own pages.

#include "HelpPageResolver.h"

#include "support/suite/framework/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpPageResolverTest, PlainNamesFindTheirPagesAndAnythingElseTheIndex)
{
    const QString doc = qEnvironmentVariable("TERVO_SOURCE_DIR") + QStringLiteral("/data/doc");
    const HelpPageResolver resolver(doc);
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
        EXPECT_EQ(resolver.PageFor(QLatin1String(row.request)), doc + QLatin1Char('/') + QLatin1String(row.page))
            << row.request;
}

}  // namespace
