#pragma once
#include "vlengine/ADataBase.h"

#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <list>
#include <string>

namespace VELTRA {

// The BD signature folder: where the BD engine core is loaded from and whose
// signature files (named in the update file list) the damage check covers.
class BDDataBase : public ADataBase {
public:
    static const std::string _defaultPath;       // "/var/lib/bdav", below the installation root
    static const std::string _baseFileName;      // "basebd.ver"
    static const std::string _upVersionFileName; // "upversion.htm"
    static const std::string _updateList;        // "vlupflst.txt"

    BDDataBase();
    ~BDDataBase() override;

    bool isAvailable(ScanProfile::EngineSection section) override;
    bool isValid() override;
    std::string baseName() const override;
    std::string UpVersion() const override;

    // File names of an update file list (UTF-16 little-endian after a byte-order
    // mark, one name per line). An unreadable file throws the stream's exception.
    static std::list<std::string> transformUpdateList(const Poco::Path& path);

private:
    Poco::Logger& m_logger;
};

} // namespace VELTRA
