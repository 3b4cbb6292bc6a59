/*
 * Checks how a --batches plan splits a number of devices into batch sizes. Texts that are neither
 * a count nor a share are refused, with a message starting with the option's name.
 */
#include "tool/logic/BatchPlan.h"

#include <gtest/gtest.h>

TEST(BatchPlan, SizesForTheDefaultAndOtherPlans)
{
    struct Case {
        const char *plan;
        int devices;
        QList<int> sizes;
    };
    // Shares round down but give at least one. 25% of 200 is 50, repeated until 44 remain. 25% of
    // 10 is 2. 50% of 9 is 4, which leaves 3.
    const Case cases[] = {
        {"1,5,25%", 200, {1, 5, 50, 50, 50, 44}}, // the last size repeats, the last batch takes the rest
        {"1,5,25%", 1, {1}},
        {"1,5,25%", 4, {1, 3}},
        {"1,5,25%", 10, {1, 5, 2, 2}},
        {"1,5,25%", 0, {}},
        {"10", 25, {10, 10, 5}},
        {"100%", 7, {7}},
        {"1%", 50, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, // at least one
        {" 2 , 50% ", 9, {2, 4, 3}},
    };
    for (const Case &c : cases) {
        QString error;
        const auto plan = BatchPlan::parse(c.plan, &error);
        ASSERT_TRUE(plan.has_value()) << c.plan << ": " << error.toStdString();
        EXPECT_EQ(plan->sizes(c.devices), c.sizes) << c.plan << " for " << c.devices;
    }
    EXPECT_EQ(BatchPlan::defaultPlan().sizes(200), (QList<int>{1, 5, 50, 50, 50, 44}));
}

TEST(BatchPlan, RefusesWhatIsNotASizeOrAShare)
{
    for (const char *bad : {"", "0", "-1", "1,,5", "1,5,0%", "1,101%", "x", "1.5", "25 %%", "%"}) {
        QString error;
        EXPECT_FALSE(BatchPlan::parse(bad, &error).has_value()) << bad;
        EXPECT_TRUE(error.startsWith("--batches: ")) << error.toStdString();
    }
}
