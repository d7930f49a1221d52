/*
 * Gives each test its own running scan server and data folder.
 */
#include "vlavscantest/ScanServerTest.h"

#include <filesystem>
#include <fstream>

namespace ScanTest {

void ScanServerTest::SetUp()
{
    server = std::make_unique<ScanServer>(root);
    prepare();
    // On failure ASSERT_TRUE returns from SetUp here, so data stays empty and its folder is not
    // created.
    ASSERT_TRUE(server->Start(serverUser())) << server->Errors();
    data = root("/data");
    std::filesystem::create_directories(data);
}

std::string ScanServerTest::write(const std::string& relative, const std::string& content) const
{
    const std::filesystem::path path = std::filesystem::path(data) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

} // namespace ScanTest
