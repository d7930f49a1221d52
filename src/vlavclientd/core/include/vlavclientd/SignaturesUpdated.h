#pragma once
// Posted to the process-wide default notification centre after a signature update in
// which an engine's signature version changed; observers run on the posting thread. The
// on-access side answers it by having its back end drop the cache of files found clean.
#include <Poco/Notification.h>

class SignaturesUpdated : public Poco::Notification {
public:
    std::string name() const override { return "SignatureVersionChangedNotification"; }
};
