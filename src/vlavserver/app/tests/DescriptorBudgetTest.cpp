#include "DescriptorBudget.h"

#include <gtest/gtest.h>

namespace {

using VELTRA::DescriptorBudget;

// The configured pool and queue where the limit carries them, lowered where it does not
// (never below one worker and one waiting connection).
TEST(DescriptorBudget, FitsThePoolAndTheQueueToTheLimit)
{
    const struct {
        const char* label;
        rlim_t limit;
        int inUse;
        int threads;
        unsigned queue;
        bool lowered;
    } rows[] = {
        {"no limit", RLIM_INFINITY, 10, 30, 100, false},
        {"a high limit", 20000, 20, 30, 100, false},
        {"64 descriptors", 64, 16, 3, 4, true},
        {"nothing spare", 40, 20, 1, 1, true},
        {"the queue lowered", 200, 18, 30, 30, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto budget = DescriptorBudget::Within(30, 100, row.limit, row.inUse);
        EXPECT_EQ(budget.maxThreads, row.threads);
        EXPECT_EQ(budget.maxQueue, row.queue);
        EXPECT_EQ(budget.lowered, row.lowered);
    }
    // Whatever the limit, workers and waiting connections fit below it with the reserve.
    for (rlim_t limit = 40; limit < 400; limit += 7) {
        const auto budget = DescriptorBudget::Within(30, 100, limit, 12);
        if (static_cast<long long>(limit) - 12 - DescriptorBudget::Reserve >= DescriptorBudget::PerWorker + 1) {
            EXPECT_LE(budget.maxThreads * DescriptorBudget::PerWorker + static_cast<int>(budget.maxQueue) + 12 +
                          DescriptorBudget::Reserve,
                      static_cast<int>(limit))
                << limit;
        }
    }
}

} // namespace
