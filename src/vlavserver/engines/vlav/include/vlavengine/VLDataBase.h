#pragma once
// The own engine's signature database: the configured folder or the default
// one, the base file "basevl.ver", and the first "*.vdb" file as the one
// signature file of the damage check.
#include "vlengine/ADataBase.h"

#include <Poco/Logger.h>

#include <string>

namespace VELTRA {

class VLDataBase : public ADataBase {
public:
    VLDataBase();
    ~VLDataBase() override;

    bool isAvailable(ScanProfile::EngineSection section) override;
    bool isValid() override;
    std::string baseName() const override;
    std::string UpVersion() const override;

    static const std::string _defaultPath;
    static const std::string _baseFileName;
    static const std::string _upVersionFileName;

private:
    Poco::Logger& _vlLogger;
};

} // namespace VELTRA
