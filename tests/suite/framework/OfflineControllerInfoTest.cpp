// The offline controller model of a profile, against the source tree's catalogue.

#include "framework/OfflineControllerInfo.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(OfflineControllerInfoTest, TheNamedModelElseTheCataloguesDefault)
{
    EnsureWidgetApplication();
    ProfileSandbox sandbox;  // points TERVO_DATA_DIR at data/ unless already set
    const struct {
        const char* settings;
        const char* profile;
        const char* model;
    } cases[] = {
        {"", "", "VXR7040"},
        {"[Default]\nToolProperty\\OfflineDevice=VXR1010\n", "general", "VXR1010"},
        {"[Lab]\nToolProperty\\OfflineDevice=VXR4080\n", "Lab", "VXR4080"},
        {"[Lab]\nToolProperty\\OfflineDevice=\n", "Lab", "VXR7040"},
        {"[Lab]\nToolProperty\\OfflineDevice=NOSUCH\n", "Lab", ""},  // defaults, empty name
    };
    for (const auto& row : cases) {
        sandbox.WriteSettings(row.settings);
        EXPECT_EQ(OfflineControllerInfo(QLatin1String(row.profile)).name, QLatin1String(row.model))
            << row.settings;
    }
}

}  // namespace
