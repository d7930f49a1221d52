/*
 * Reads the BD engine's own settings from a scan profile, under keys that begin with the section
 * name.
 */
#include "bdav/BDAVProfile.h"

#include <Poco/Exception.h>

namespace VELTRA {

BDAVProfile::BDAVProfile(const Poco::SharedPtr<ScanProfile>& profile) : ScanProfile(profile) {}

BDAVProfile::~BDAVProfile() = default;

int BDAVProfile::scanEmail(EngineSection section) const
{
    return getInt(sectionToString(section) + ".ScanEMail", 1);
}

int BDAVProfile::heuristics(EngineSection section) const
{
    try {
        return getInt(sectionToString(section) + ".Heuristic", 1);
    } catch (const Poco::Exception&) {
        // Reached only when the read above throws, not when it yields its default of 1.
        return getInt("common.Heuristic", 1);
    }
}

} // namespace VELTRA
