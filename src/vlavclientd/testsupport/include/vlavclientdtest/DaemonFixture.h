#pragma once
// A test fixture with the real daemon running under a temporary root whose socket other
// users can reach, and the helpers its tests share: reads in their decoded form, the
// daemon's log.
#include "vlavclientdtest/DaemonTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/types.h>

namespace DaemonTest {

// Seconds since the epoch from the clock the settings stamp their changes with.
long long Now();

// The other user the tests act as.
inline constexpr uid_t Nobody = 65534;

class DaemonFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Further lines of the daemon's configuration file.
    virtual std::string configuration() const { return {}; }

    // The reply to `word` decoded, checked to be in the exact Base64 form, stamps masked,
    // without the on-access state (WithoutOnAccessStatus).
    std::string Get(const std::string& word);
    // The same for a request of another user.
    std::string GetAs(const std::string& word, uid_t uid);
    bool NoReply(const std::string& request);
    std::string Log() const;
    // True when each line appears in the log, in the given order.
    bool LogInOrder(const std::vector<std::string>& lines) const;

    VeltraTesting::TempRoot root;
    Daemon daemon{root};
    long long started = 0;

private:
    std::string decoded(const std::optional<std::string>& reply);
};

} // namespace DaemonTest
