/*
 * Opens system settings pages and web addresses by starting the desktop's own command, "open" on
 * macOS and "xdg-open" elsewhere. Callers get one of two openers from PlatformSystemOpener and can
 * ask Has before offering a place, since the Linux opener has none and its Open does nothing.
 */
#include "qtcommon/SystemOpener.h"

#include "vlavcommon/UnixPipeCommands.h"

#include <cstdlib>

namespace {

void Run(const VELTRA::UnixPipeCommands::Command& command)
{
    VELTRA::UnixPipeCommands::Execute({command}, true);
}

class MacOSOpener : public ISystemOpener {
public:
    bool Has(Place) const override { return true; }
    void Open(Place place) override { Run({"open", MacOSTarget(place)}); }
    void OpenUrl(const std::string& url) override { Run({"open", url}); }
};

class LinuxOpener : public ISystemOpener {
public:
    bool Has(Place) const override { return false; }
    void Open(Place) override {}
    void OpenUrl(const std::string& url) override
    {
        // Without a desktop session there is no browser to hand the page to.
        if (set("DISPLAY") || set("WAYLAND_DISPLAY"))
            Run({"xdg-open", url});
    }

private:
    // A variable that exists but is empty counts as not set, so DISPLAY="" alone starts no
    // browser.
    static bool set(const char* name)
    {
        const char* value = std::getenv(name);
        return value && *value;
    }
};

} // namespace

std::string ISystemOpener::MacOSTarget(Place place)
{
    switch (place) {
    case Place::SecurityPreferences:
        return "/System/Library/PreferencePanes/Security.prefPane";
    case Place::FullDiskAccessList:
        return "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compiler
    // warnings can point out a new place without a target.
    return {};
}

std::shared_ptr<ISystemOpener> PlatformSystemOpener(Veltra::ProgramInfo::Layout layout)
{
    if (layout == Veltra::ProgramInfo::Layout::MacOS)
        return std::make_shared<MacOSOpener>();
    return std::make_shared<LinuxOpener>();
}
