#pragma once
// The daemon's side of the bound on the quarantine entries a user other than root asks
// for (VELTRA::UserQuarantineBound): the bound is "MaxQuarantineMegabytesPerUser" of
// avclient.properties, and an entry is the user's whose id it was filed under, by the
// job-owner records (JobOwnership::Holder: the owner of the job the id names, else the
// owner recorded in the report database, else root).
#include "vlavclientd/IHost.h"
#include "vlavquarantine/UserQuarantineBound.h"

#include <memory>
#include <string>

#include <sys/types.h>

class QuarantineOwners {
public:
    // The bound the host's settings give (the default without them), with the owners of
    // the host's scan module and the report database; none without a host.
    static std::shared_ptr<const VELTRA::UserQuarantineBound> Bound(IHost* host);
    // Makes the id of a file action of `uid` his, for the entry of a quarantine whose
    // history is not his (the on-access history, or none), at the pace of the new ids he
    // may make (ClaimRate). False (logged) when it cannot be his.
    static bool ClaimEntryId(IHost* host, uid_t uid, const std::string& id);
};
