// The advanced page: the ceramic group only where the axis has it, and the integer fields.

#include "tools/tuner/panels/FormAdvanceSetting.h"

#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>

#include <gtest/gtest.h>

#include "support/suite/framework/WidgetApplication.h"

namespace {

// Passes records through the advanced page and reads them back, looking at the boxes in between.
// What comes back is what the boxes hold, so a value can differ from the one given when its group
// is unavailable or its box limits it.
class FormAdvanceSettingWidgetTest : public ::testing::Test
{
protected:
    FormAdvanceSettingWidgetTest() { EnsureWidgetApplication(); }
    QDoubleSpinBox* Spin(const char* name) const
    {
        return page.findChild<QDoubleSpinBox*>(QLatin1String(name));
    }
    QGroupBox* Ceramic() const
    {
        return page.findChild<QGroupBox*>(QStringLiteral("GroupCeramic"));
    }

    // Member initialisers run before the constructor's body, so the call there would come too late
    // for the page declared below.
    QApplication* application = EnsureWidgetApplication();  // before any widget
    FormAdvanceSetting page;
};

TEST_F(FormAdvanceSettingWidgetTest, WithoutCeramicTheBoxesStayAsTheyWere)
{
    // The box starts at 1.5 and the record brings 3. Finding 1.5 afterwards shows that the
    // record's value was not written.
    Spin("SpinZP")->setValue(1.5);
    TunerAdvanceSetting setting;
    setting.TM = 500;
    setting.CeramicAvailable = false;
    setting.ZP = 3;
    page.SetAdvanceSetting(setting);
    EXPECT_FALSE(Ceramic()->isCheckable());
    EXPECT_FALSE(Ceramic()->isEnabled());
    EXPECT_DOUBLE_EQ(Spin("SpinZP")->value(), 1.5);
    const TunerAdvanceSetting read = page.GetAdvanceSetting();
    EXPECT_DOUBLE_EQ(read.TM, 500);
    EXPECT_FALSE(read.CeramicAvailable);
    EXPECT_FALSE(read.CeramicEnabled);
    EXPECT_DOUBLE_EQ(read.ZP, 1.5);  // read whether or not the group is available
}

TEST_F(FormAdvanceSettingWidgetTest, CeramicFieldsRoundTrip)
{
    TunerAdvanceSetting setting;
    setting.TM = 1000;
    setting.CeramicAvailable = true;
    setting.CeramicEnabled = true;
    // Turns off the CT box alone, and the flag must also read back as false.
    setting.CTAvailable = false;
    setting.DS = 32767;
    setting.FN = 2147480000u;
    setting.FC = -8191;
    // The box must keep at least four decimals, or this would be rounded to zero.
    setting.ZN = -0.0003;
    // Deliberately above the box's maximum, to show that the read gives the limited value.
    setting.K1 = 2000;
    page.SetAdvanceSetting(setting);
    EXPECT_FALSE(Spin("SpinCT")->isEnabled());
    const TunerAdvanceSetting read = page.GetAdvanceSetting();
    EXPECT_TRUE(read.CeramicAvailable);
    EXPECT_TRUE(read.CeramicEnabled);
    EXPECT_EQ(read.DS, 32767);
    EXPECT_EQ(read.FN, 2147480000u);
    EXPECT_EQ(read.FC, -8191);
    EXPECT_DOUBLE_EQ(read.ZN, -0.0003);
    EXPECT_DOUBLE_EQ(read.K1, 1023.88);  // three decimals, clamped to the box's maximum
    EXPECT_DOUBLE_EQ(read.KP, 0);
    EXPECT_FALSE(read.CTAvailable);
}

}  // namespace
