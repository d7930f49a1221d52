#pragma once
// HeldProfile: a scan-server profile that one of root's programs scans with (a scan job's,
// the cure's "CURING"), made sure of before the scan: held by the right peer and set as
// that program wants it.
//
// Any peer may create a profile under a name nobody uses, and the scan server lets a peer
// other than root change and delete only the profiles he created, while root changes and
// deletes every one. A name another peer has taken first is therefore never used as it
// stands: root deletes what that peer holds, creates the profile anew and only then sets
// its options, so nothing of his (an exclusion of "/", engines switched off) is left in
// it. A peer who takes the name again in between is fought off a bounded number of times;
// after that the name cannot be had, and the caller must scan nothing with it.
//
// Every request goes through the client given, as this process's peer: the taking back of
// a name needs root.
#include "vlavcommon/AVClientSocket.h"

#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

namespace VELTRA {

class HeldProfile {
public:
    // How often a name is taken back from another peer before it counts as lost.
    static constexpr int Attempts = 3;

    enum class Renewal {
        // Made anew whoever holds it, root too: a job's profile is made in each run with
        // the job's settings.
        EveryUse,
        // Root's own is used as it stands: the cure's profile, which root's cures share.
        KeepRoots,
    };

    HeldProfile(AVClientSocket& client, std::string name);

    // Takes the name (as Renewal says), sets `options` on the profile (a key with an empty
    // value is unset: the profile then has no value of its own for it) and, for a `holder`
    // other than root, hands the profile to that user, who with root alone may then change
    // or delete it. False when a step was refused; reason() says which.
    bool Make(Renewal renewal, const std::map<std::string, std::string>& options, uid_t holder = 0);
    const std::string& reason() const { return m_reason; }

    // The user the scan server records as the profile's creator: 0 for root's (and for the
    // shared "SOD"); empty when there is no such profile or no answer.
    std::optional<unsigned> Holder();

    // Whether a reply of "set" is there and accepted every item (no line starts "ERROR").
    static bool Accepted(const std::string& reply);

private:
    bool Take(Renewal renewal);

    AVClientSocket& m_client;
    std::string m_name;
    std::string m_reason;
};

} // namespace VELTRA
