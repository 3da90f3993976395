// The reading job's own rules: step delays, the models it does not read, and the order in which
// unsupported rows go.

#include "tools/config/table/ConfigReadJob.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigReadJobTest, RowsGoHighestFirstEachOnce)
{
    ConfigReadJob job;
    job.rowsToRemove = {10, 20, 10, 3};  // a row read column by column may be listed twice
    EXPECT_EQ(job.RemovalOrder(), (QList<int>{20, 10, 3}));
    job.StartRows();
    EXPECT_TRUE(job.RemovalOrder().isEmpty());
}

TEST(ConfigReadJobTest, DelaysAndModelsWithoutConfiguration)
{
    EXPECT_EQ(ConfigReadJob::NextStepDelayMs(true, true), 5);
    EXPECT_EQ(ConfigReadJob::NextStepDelayMs(false, false), 1);
    EXPECT_EQ(ConfigReadJob::NextStepDelayMs(false, true), 10);
    for (const int id : {0, 254, 255})
        EXPECT_TRUE(ConfigReadJob::HasNoConfiguration(id)) << id;
    for (const int id : {0x24, 0x41})
        EXPECT_FALSE(ConfigReadJob::HasNoConfiguration(id)) << id;
}

}  // namespace
