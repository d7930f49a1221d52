#pragma once
#include "vlavcommon/ScanProfile.h"

#include <Poco/SharedPtr.h>

namespace VELTRA {

// A view of a scan profile with the two per-section options only the BD engine
// uses. It reads through the same layers as the profile it was built from.
class BDAVProfile : public ScanProfile {
public:
    // An empty pointer throws Poco::NullPointerException.
    explicit BDAVProfile(const Poco::SharedPtr<ScanProfile>& profile);
    ~BDAVProfile() override;

    int scanEmail(EngineSection section) const;  // "<section>.ScanEMail", 1
    int heuristics(EngineSection section) const; // "<section>.Heuristic", 1
};

} // namespace VELTRA
