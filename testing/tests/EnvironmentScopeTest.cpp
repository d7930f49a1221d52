/*
 * Checks that nested scopes on one variable each restore the value they found, including the unset
 * state.
 */
#include "testing/EnvironmentScope.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char* Value(const char* name)
{
    // Replaces a null pointer with a marker text, so an unset variable differs from an empty one
    // in comparisons.
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(EnvironmentScope, SetsTheVariableAndGivesBackWhatWasThere)
{
    ::unsetenv("VELTRA_SCOPE_TEST");
    {
        VeltraTesting::EnvironmentScope outer("VELTRA_SCOPE_TEST", "outer");
        EXPECT_STREQ(Value("VELTRA_SCOPE_TEST"), "outer");
        {
            VeltraTesting::EnvironmentScope inner("VELTRA_SCOPE_TEST", "");
            EXPECT_STREQ(Value("VELTRA_SCOPE_TEST"), "");
        }
        EXPECT_STREQ(Value("VELTRA_SCOPE_TEST"), "outer");
    }
    EXPECT_STREQ(Value("VELTRA_SCOPE_TEST"), "(unset)");
}

} // namespace
