/*
 * Keeps the rules that pace the reading job and order its row lists, apart from the exchanges
 * themselves.
 */
#include "tools/config/table/ConfigReadJob.h"

#include <algorithm>
#include <functional>

namespace {

constexpr int kNoModel = 0;
constexpr int kOperatingSystemMode = 254;
constexpr int kUnknownModel = 255;

}  // namespace

int ConfigReadJob::NextStepDelayMs(bool serial, bool failed)
{
    // A serial line keeps its own pause even after a failure.
    if (serial) return kSerialStepDelayMs;
    return failed ? kFailedStepDelayMs : kStepDelayMs;
}

bool ConfigReadJob::HasNoConfiguration(int modelId)
{
    return modelId == kNoModel || modelId == kOperatingSystemMode || modelId == kUnknownModel;
}

void ConfigReadJob::StartRows()
{
    deferredRows.clear();
    rowsToRemove.clear();
    nextRow = 0;
    nextDeferredRow = 0;
}

QList<int> ConfigReadJob::RemovalOrder() const
{
    QList<int> order = rowsToRemove;
    // Removing from the highest index down keeps the lower ones valid. Sorting comes first, as
    // std::unique drops only neighbouring duplicates: 3, 7, 3 becomes 7, 3.
    std::sort(order.begin(), order.end(), std::greater<int>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    return order;
}
