/*
 * Ties quarantine entries to the users who own them. Bound supplies the size limit for a user's
 * quarantine together with a lookup of an entry's holder, and ClaimEntryId decides whether a user
 * may use an entry id. Both read their limits from the daemon's settings with built-in fallbacks,
 * and both settle ownership through JobOwnership, over the scan module and the report database.
 */
#include "vlavclientd/QuarantineOwners.h"

#include "vlavclientd/ClaimRate.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/ISettingsManager.h"
#include "vlavclientd/JobOwnership.h"

#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavcommon/LogText.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <optional>

namespace {

// A number of the daemon's configuration file; `fallback` when it is missing or negative.
int Configured(IHost* host, const char* key, int fallback)
{
    try {
        auto settings = host ? host->get_settings_manager() : nullptr;
        if (auto daemon = settings ? settings->Setting(VELTRA::GroupId::CAVC) : nullptr) {
            const int number = daemon->getInt32(key, fallback);
            if (number >= 0)
                return number;
        }
    } catch (const std::exception&) {
    }
    // Also reached when there is no host or no settings, or when reading throws a standard
    // exception, so callers go on with the built-in number.
    return fallback;
}

std::shared_ptr<IScanModule> ScanModule(IHost* host)
{
    return host ? std::dynamic_pointer_cast<IScanModule>(host->get_module_from_id(VELTRA::ModuleId::SCOS)) : nullptr;
}

} // namespace

std::shared_ptr<const VELTRA::UserQuarantineBound> QuarantineOwners::Bound(IHost* host)
{
    if (!host)
        return nullptr;
    const uint64_t megabytes = static_cast<uint64_t>(Configured(
        host, VELTRA::UserQuarantineBound::MegabytesKey, static_cast<int>(VELTRA::UserQuarantineBound::Megabytes)));
    auto scan = ScanModule(host);
    // The shift turns megabytes into bytes: 100 becomes 104857600. The lookup holds its own
    // reference to the scan module, so it does not depend on the host pointer later.
    return std::make_shared<const VELTRA::UserQuarantineBound>(megabytes << 20, [scan](const std::string& id) {
        return JobOwnership(scan, VELTRA::SqliteReportWriter::instance()).Holder(id);
    });
}

bool QuarantineOwners::ClaimEntryId(IHost* host, uid_t uid, const std::string& id)
{
    Poco::Logger& logger = Poco::Logger::get("AVClient.Scan.ScanJob");
    const int perMinute = Configured(host, ClaimRate::NewIdsPerMinuteKey, ClaimRate::NewIdsPerMinute);
    auto& writer = VELTRA::SqliteReportWriter::instance();
    JobOwnership owners(ScanModule(host), writer);
    // An id recorded as his already is no new one.
    const auto recorded = writer.InitTableCheck() ? writer.Owner(id) : std::nullopt;
    // An id without a record, or one recorded for somebody else, counts as new. So does every id
    // when the table check fails.
    const bool fresh = !recorded || *recorded != static_cast<int64_t>(uid);
    // The order matters: Take is called for new ids alone, so reusing his own id costs a user
    // nothing. It also comes before the claim, so a claim refused afterwards has still been
    // counted.
    if (fresh && !ClaimRate::instance().Take(uid, perMinute)) {
        logger.warning(Poco::format("quarantine entry id %s refused for user %s: more new ids than the %d a minute "
                                    "allowed",
                                    VELTRA::LogText::Clip(id), std::to_string(uid), perMinute));
        return false;
    }
    if (owners.ClaimForEntry(uid, id))
        return true;
    logger.warning(Poco::format("quarantine entry id %s refused for user %s: the id is not his",
                                VELTRA::LogText::Clip(id), std::to_string(uid)));
    return false;
}
