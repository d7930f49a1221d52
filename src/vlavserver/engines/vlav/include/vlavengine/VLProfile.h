#pragma once
// The own engine's view of a scan profile: the engine-specific switches passed
// to the engine library. Every key reads what the viewed profile reads.
#include "vlavcommon/ScanProfile.h"

#include <Poco/SharedPtr.h>

#include <cstdint>

namespace VELTRA {

class VLProfile : public ScanProfile {
public:
    // An empty pointer raises Poco::NullPointerException.
    explicit VLProfile(const Poco::SharedPtr<ScanProfile>& profile);
    ~VLProfile() override;

    int64_t staticScan(EngineSection section) const;     // ".StaticScan", 1
    int64_t patternScan(EngineSection section) const;    // ".PatternScan", 1
    int64_t scriptScan(EngineSection section) const;     // ".ScriptScan", 1
    int64_t fileTypeOutput(EngineSection section) const; // ".FileTypeOutput", 0
    int64_t FileSizeOutput(EngineSection section) const; // ".FileSizeOutput", 0
    int64_t md5Output(EngineSection section) const;      // ".MD5Output", 0
    int64_t mmhOutput(EngineSection section) const;      // ".MMHOutput", 0
};

} // namespace VELTRA
