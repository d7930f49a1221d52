#pragma once
// What the command handlers need of the report module: one report line taken in. The
// report module parses the line, carries out the file action configured for a detection
// and feeds the user's on-access queue; the handler queues the result for storage.
#include "vlavclientintf/ISettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

class IReportIntake {
public:
    virtual ~IReportIntake() = default;
    // The report of one line (sender, TAB, object, TAB, rest); empty when the line gives
    // none. `peerUid` is the sending peer's user id (empty when unknown, then treated as
    // an ordinary user); `cancelled` tells when the command is being cancelled.
    virtual std::shared_ptr<VELTRA::ISettings> fromReportStr(const std::string& line, std::optional<uid_t> peerUid,
                                                             const std::function<bool()>& cancelled) = 0;
};
