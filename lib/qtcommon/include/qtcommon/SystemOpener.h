#pragma once
// Opens what the platform offers the user outside the program: the system settings'
// places the GUI guides the user to (macOS: the Security preference pane, the Full Disk
// Access list of the privacy settings) and web pages in the default browser.
//
// macOS runs its `open` command; the Linux variant has neither settings place (no
// on-access software to allow, no Full Disk Access grant) and opens web pages with
// `xdg-open` while a desktop session is present. Both commands run through the pipeline
// helper, found on PATH like a shell finds them, and are waited for; what they answer is
// not looked at.
#include "vlavcommon/ProgramInfo.h"

#include <memory>
#include <string>

class ISystemOpener {
public:
    enum class Place {
        SecurityPreferences, // where the user allows system software to load
        FullDiskAccessList,  // where the user grants Full Disk Access
    };

    virtual ~ISystemOpener() = default;
    // Whether the platform has that place (the GUI offers to open only such places).
    virtual bool Has(Place place) const = 0;
    // Opens the place and returns when the opening command has ended; nothing when the
    // platform lacks it.
    virtual void Open(Place place) = 0;
    // Opens a web address with the user's default handler, where there is one.
    virtual void OpenUrl(const std::string& url) = 0;

    // The argument macOS's `open` takes for a place.
    static std::string MacOSTarget(Place place);
};

// The opener of a layout (the running system's by default).
std::shared_ptr<ISystemOpener> PlatformSystemOpener(Veltra::ProgramInfo::Layout layout =
                                                        Veltra::ProgramInfo::CurrentLayout());
