#pragma once
// Posted to the process-wide default notification centre after a signature-update run in
// which an engine's signature version changed; the on-access side clears its decision
// cache when it sees it.
#include <Poco/Notification.h>

#include <string>

class SignaturesUpdated : public Poco::Notification {
public:
    std::string name() const override { return "SignatureVersionChangedNotification"; }
};
