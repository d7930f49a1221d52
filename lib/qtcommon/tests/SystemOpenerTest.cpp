// The platform opener runs the platform's command, found on PATH: a recording stand-in
// first on PATH shows what it was asked to open.
#include "qtcommon/SystemOpener.h"

#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using Layout = Veltra::ProgramInfo::Layout;
using Place = ISystemOpener::Place;

namespace {

class SystemOpenerTest : public ::testing::Test {
protected:
    SystemOpenerTest()
    {
        for (const char* tool : {"open", "xdg-open"}) {
            const std::string path = tools / tool;
            std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >> '" << (tools / "calls") << "'\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
    }
    std::string calls() const
    {
        // If no command ran, the file does not exist; the stream then yields nothing and the
        // result is empty, which the Linux test relies on.
        std::ifstream in(tools / "calls");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    VeltraTesting::TempDir tools;
    // Must come after tools, whose path it uses.
    VeltraQtTesting::ScopedEnvironment path{{"PATH", tools.path() + ":" + std::getenv("PATH")}};
};

TEST_F(SystemOpenerTest, MacOSOpensItsSettingsPlacesAndPagesWithOpen)
{
    auto opener = PlatformSystemOpener(Layout::MacOS);
    EXPECT_TRUE(opener->Has(Place::SecurityPreferences));
    EXPECT_TRUE(opener->Has(Place::FullDiskAccessList));
    opener->Open(Place::SecurityPreferences);
    opener->Open(Place::FullDiskAccessList);
    // The "?" and "&" must reach the command unchanged and in one argument, without a shell acting
    // on them.
    opener->OpenUrl("https://help.example/fda?x=1&y=2");
    // The record is read straight after the last call, so the commands must have finished by the
    // time the opener returns.
    EXPECT_EQ(calls(), "open /System/Library/PreferencePanes/Security.prefPane\n"
                       "open x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles\n"
                       "open https://help.example/fda?x=1&y=2\n");
}

TEST_F(SystemOpenerTest, LinuxHasNoSettingsPlacesAndOpensPagesOnlyOnADesktop)
{
    auto opener = PlatformSystemOpener(Layout::Linux);
    EXPECT_FALSE(opener->Has(Place::SecurityPreferences));
    EXPECT_FALSE(opener->Has(Place::FullDiskAccessList));
    // Opening a place the platform does not have must do nothing; the empty record checked below
    // covers both calls.
    opener->Open(Place::SecurityPreferences);
    opener->Open(Place::FullDiskAccessList);
    {
        VeltraQtTesting::ScopedEnvironment noDesktop{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        opener->OpenUrl("https://help.example/none");
    }
    EXPECT_EQ(calls(), "");
    for (const auto& desktop : {std::make_pair("DISPLAY", ":7"), std::make_pair("WAYLAND_DISPLAY", "wayland-0")}) {
        // Clears both variables before one is set, so each pass shows that this one alone is
        // enough, whatever session the test runs in. The scopes are undone in reverse order.
        VeltraQtTesting::ScopedEnvironment one{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        VeltraQtTesting::ScopedEnvironment session{{desktop.first, std::string(desktop.second)}};
        opener->OpenUrl(std::string("https://help.example/") + desktop.first);
    }
    EXPECT_EQ(calls(), "xdg-open https://help.example/DISPLAY\nxdg-open https://help.example/WAYLAND_DISPLAY\n");
}

} // namespace
