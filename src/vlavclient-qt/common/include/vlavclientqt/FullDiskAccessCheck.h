#pragma once
// The check the GUI runs before it starts a scan: whether it may read the protected places
// of the user's home folder (macOS's Full Disk Access grant). When it may not, a message
// box asks the user to grant access and offers the privacy settings' list and a help page;
// the caller then does not go on, and the user starts the action again once access is
// granted. The probe runs on every call, so a grant counts without a restart.
//
// The class exists for its translation context ("FullDiskAccessCheck").
#include "qtcommon/SystemOpener.h"

#include <QObject>

#include <functional>
#include <memory>

class FullDiskAccessCheck : public QObject {
    Q_OBJECT

public:
    // The maker's name that fills %1 of the message.
    static const char* const CompanyName;

    // True when the application may read protected files (nothing is shown); false after
    // the message box was shown and closed, whatever the user chose in it.
    static bool CheckStatus();
    // The same with the probe and the opener given (tests; the platform's by default).
    static bool CheckStatus(const std::function<bool()>& probe, ISystemOpener& opener);
};
