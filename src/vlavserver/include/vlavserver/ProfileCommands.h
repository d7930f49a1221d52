#pragma once
// The profile words of the request interpreter ("profiles", "new", "delete", "reload",
// "get", "set", "unset", "dump") with the rules of who may change which profile.
//
// The socket is open to every local user, while root's programs depend on some profiles:
// "default", "SOA" (on-access scans) and the profiles root creates for its jobs. A peer
// other than root may therefore change only the profiles it created itself and "SOD"
// (which the GUI and the command-line client write as the user before each scan), may
// delete only its own, creates profiles with plain names and holds a bounded number of
// them, and sets values of a bounded size in a bounded number of keys.
#include "vlavserver/PeerIdentity.h"
#include "vlavserver/RequestBounds.h"
#include "vlavserver/StatisticsMonitor.h"

#include "vlavcommon/CommandLine.h"
#include "vlavcommon/ScanProfile.h"

#include <Poco/SharedPtr.h>

#include <cstddef>
#include <string>

namespace VELTRA {

class ProfileCommands {
public:
    // Profiles a peer other than root may hold; the default of MaxProfilesKey.
    static constexpr unsigned DefaultMaxProfilesPerUser = 16;
    static const std::string MaxProfilesKey; // "Server.MaxProfilesPerUser" (default profile)
    // Longest value, and most own keys of a profile, a peer other than root may set.
    static constexpr std::size_t MaxValueLength = 4096;
    static constexpr std::size_t MaxOwnKeys = 256;
    // The excluded folders, a list of paths the GUI and the command-line client send whole
    // for the on-demand scan: as long as a "set" line may be (each path of it no longer than
    // a value, RequestBounds).
    static const std::string PathListKey; // "common.ExcludePaths"
    static constexpr std::size_t MaxPathListLength = RequestBounds::MaxSetLineBytes;

    explicit ProfileCommands(PeerIdentity peer);

    // Runs one profile word; the reply (empty: none) and, for a refusal, the error state.
    void execute(CommandLine& request, std::string& reply, StatisticsElement& element);

    // Whether the peer may change (set, unset) the profile registered as `name`, and
    // delete it.
    bool mayChange(const std::string& name, const ScanProfile& profile) const;
    bool mayDelete(const std::string& name, const ScanProfile& profile) const;

    // The dump with password values replaced by "XXXXXXXX".
    static std::string PasswordProtection(const std::string& dump);

private:
    // The request's profile when the peer may change it (and its registered name); else
    // empty, with the refusal in the reply.
    Poco::SharedPtr<ScanProfile> changeable(const CommandLine& request, std::string& name, std::string& reply,
                                            StatisticsElement& element) const;
    void create(const std::string& name, std::string& reply, StatisticsElement& element);
    void remove(const std::string& name, std::string& reply, StatisticsElement& element);
    void set(CommandLine& request, std::string& reply, StatisticsElement& element);
    void unset(CommandLine& request, std::string& reply, StatisticsElement& element);
    // The key-database pass phrase goes to its root-only file (RemoteScanKeyFile), never
    // into a profile file; an empty value removes it.
    void storePassPhrase(const std::string& profileName, const std::string& key, const std::string& value,
                         std::string& reply, StatisticsElement& element);

    PeerIdentity m_peer;
};

} // namespace VELTRA
