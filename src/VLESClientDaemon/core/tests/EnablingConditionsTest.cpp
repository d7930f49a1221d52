/*
 * Exercises the named yes/no conditions kept in the application configuration and the
 * notifications posted when they change. The fixture's Application supplies the configuration, and
 * an observer on the process-wide notification center counts posts in `changes`, which the tests
 * compare after Set and Remove. Since that center outlives a single test, the observer is added in
 * SetUp and taken out again in TearDown.
 */
#include "vlesclientd/EnablingConditions.h"
#include "vlesclientd/Notification/EnablingConditionChanged.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/MapConfiguration.h>

#include <gtest/gtest.h>

using Veltra::EnablingConditions;

namespace {

class EnablingConditionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Poco::NotificationCenter::defaultCenter().addObserver(
            Poco::NObserver<EnablingConditionsTest, Veltra::Notification::EnablingConditionChanged>(
                *this, &EnablingConditionsTest::OnChanged));
    }
    void TearDown() override
    {
        // The center keeps its own clone of the observer, so a second one built from the same
        // object and method is enough to find and remove it.
        Poco::NotificationCenter::defaultCenter().removeObserver(
            Poco::NObserver<EnablingConditionsTest, Veltra::Notification::EnablingConditionChanged>(
                *this, &EnablingConditionsTest::OnChanged));
    }
    void OnChanged(const Poco::AutoPtr<Veltra::Notification::EnablingConditionChanged>& notification)
    {
        EXPECT_EQ(notification->name(), "EnablingConditionChanged");
        // The tests read the count right after each call, so they rely on the notification being
        // delivered before Set or Remove returns.
        ++changes;
    }

    // The application object whose configuration holds the conditions.
    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    int changes = 0;
};

} // namespace

TEST_F(EnablingConditionsTest, SetPostsOnlyChanges)
{
    EnablingConditions::Set("UserEnabled", false);
    EXPECT_EQ(changes, 1) << "a new condition is announced even when false";
    EnablingConditions::Set("UserEnabled", false);
    EXPECT_EQ(changes, 1);
    EnablingConditions::Set("UserEnabled", true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(app->config().getBool("EndpointSecurityClient.EnablingConditions.UserEnabled"));
}

TEST_F(EnablingConditionsTest, AllMetNeedsAtLeastOneConditionAndNoFalseOne)
{
    // With no condition stored the answer is false, so an empty configuration does not count as
    // everything being met.
    EXPECT_FALSE(EnablingConditions::AllMet());
    EnablingConditions::Set("ScanServerAvailable", true);
    EXPECT_TRUE(EnablingConditions::AllMet());
    EnablingConditions::Set("FullDiskAccess", false);
    EXPECT_FALSE(EnablingConditions::AllMet());
    EnablingConditions::Set("FullDiskAccess", true);
    EXPECT_TRUE(EnablingConditions::AllMet());
    const auto list = EnablingConditions::List();
    EXPECT_EQ(list.size(), 2u);
    for (const auto& condition : list)
        EXPECT_TRUE(condition.second) << condition.first;
}

TEST_F(EnablingConditionsTest, RemovePostsOnlyWhenTheConditionExisted)
{
    EnablingConditions::Remove("FullDiskAccess");
    EXPECT_EQ(changes, 0);
    EnablingConditions::Set("FullDiskAccess", false);
    EnablingConditions::Remove("FullDiskAccess");
    // One post comes from the Set that created the condition, although its value was false, and
    // one from the Remove; the first Remove found nothing and added none.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(EnablingConditions::List().empty());
}

TEST_F(EnablingConditionsTest, AConditionInAConfigurationFileMasksRunTimeValues)
{
    Poco::AutoPtr<Poco::Util::MapConfiguration> file(new Poco::Util::MapConfiguration);
    file->setString("EndpointSecurityClient.EnablingConditions.UserEnabled", "false");
    // Loaded files come later at the same priority as the in-memory layer, so they win.
    app->config().add(file, -100, false);
    EnablingConditions::Set("UserEnabled", true);
    EnablingConditions::Set("UserEnabled", true);
    // Set compares with the value a lookup finds. The file layer keeps answering false, so both
    // calls with true look like a change and the count goes 0, 1, 2.
    EXPECT_EQ(changes, 2) << "each Set of the other value posts again";
    EXPECT_FALSE(EnablingConditions::AllMet());
    EnablingConditions::Set("Other", true);
    EXPECT_FALSE(EnablingConditions::AllMet());
}

TEST_F(EnablingConditionsTest, AValueThatIsNoBooleanCountsAsFalse)
{
    // Written straight to the configuration because Set accepts only a bool. List still reports
    // the entry, under its name without the key prefix.
    app->config().setString("EndpointSecurityClient.EnablingConditions.Broken", "perhaps");
    EXPECT_FALSE(EnablingConditions::AllMet());
    EXPECT_EQ(EnablingConditions::List(), (std::vector<std::pair<std::string, bool>>{{"Broken", false}}));
}
