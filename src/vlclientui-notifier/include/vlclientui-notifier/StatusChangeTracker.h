#pragma once
// What the tray tells the user when the client daemon's status changes on a managed
// machine: the management-server connection as a notification of its own, then, in one
// notification, the monitor switched off (once per run), a daemon and a scan server
// that stopped. A component that runs again is recorded silently.
#include "vlavclientintf/ConfigSetting.h"

#include <QDateTime>
#include <QStringList>

class StatusChangeTracker {
public:
    // 0 not yet known; 1 not connected / not running / disabled reported; 2 connected /
    // running.
    int hqsConnectionState = 0;
    int daemonState = 0;
    int scanServerState = 0;
    int monitorState = 0;

    // The notification texts (at most two) a status answer leads to, `now` being the
    // current local time.
    QStringList Update(const VELTRA::ConfigSetting& config, const QDateTime& now);
};
