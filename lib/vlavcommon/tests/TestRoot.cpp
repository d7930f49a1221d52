// Every test of this binary runs below a temporary installation root, so that the
// process-wide profile manager (created on first use) never reaches the real "/etc".
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProcessRoot : public ::testing::Environment {
public:
    void SetUp() override { m_root = std::make_unique<VeltraTesting::TempRoot>(); }
    void TearDown() override { m_root.reset(); }

private:
    std::unique_ptr<VeltraTesting::TempRoot> m_root;
};

[[maybe_unused]] ::testing::Environment* const processRoot = ::testing::AddGlobalTestEnvironment(new ProcessRoot);

} // namespace
