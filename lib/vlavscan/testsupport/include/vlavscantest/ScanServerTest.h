#pragma once
// A test that scans with the real scan server: a temporary installation root of its own,
// the server started there, and a folder "data" below the root for the files to scan.
#include "vlavscantest/ScanServer.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>

namespace ScanTest {

class ScanServerTest : public testing::Test {
protected:
    void SetUp() override;
    // Called after the installation is laid out and before the server starts.
    virtual void prepare() {}
    // The user the server runs as (root by default).
    virtual uid_t serverUser() const { return 0; }

    // Writes a file below the data folder (parents created); its path.
    std::string write(const std::string& relative, const std::string& content) const;

    VeltraTesting::TempRoot root;
    std::unique_ptr<ScanServer> server;
    std::string data;
};

} // namespace ScanTest
