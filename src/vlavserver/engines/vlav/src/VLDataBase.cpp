/*
 * Locates the own engine's signature folder and checks its contents. isAvailable settles _path,
 * and the other methods build file names by appending to it directly, so it has to end in a slash.
 * Availability comes first; the validity check and the update version then read from that folder.
 */
#include "vlavengine/VLDataBase.h"

#include "vlutil/SystemPath.h"

#include <Poco/AutoPtr.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/Util/PropertyFileConfiguration.h>

namespace VELTRA {

const std::string VLDataBase::_defaultPath = "/var/lib/veltra/vlav";
const std::string VLDataBase::_baseFileName = "basevl.ver";
const std::string VLDataBase::_upVersionFileName = "upversion.htm";

VLDataBase::VLDataBase() : _vlLogger(Poco::Logger::get("vlavserver.VLDataBase")) {}

VLDataBase::~VLDataBase() = default;

// The default folder replaces _path only when the base class rejects the configured one. The
// result still depends on the base file, so _path may be set although false is returned.
bool VLDataBase::isAvailable(ScanProfile::EngineSection section)
{
    if (!ADataBase::isAvailable(section)) {
        const std::string defaultPath = Veltra::SystemPath(_defaultPath);
        _vlLogger.information(Poco::format("Default path: %s is not available", defaultPath));
        _path = validatePath(defaultPath);
    }
    if (_path.empty())
        return false;
    _vlLogger.information(Poco::format("Path: %s is not empty", _path));
    return Poco::File(_path + _baseFileName).exists();
}

bool VLDataBase::isValid()
{
    resetAccumulators();
    _currentSignatureFile.clear();
    try {
        Poco::DirectoryIterator end;
        // An empty _path starts at the end iterator, so no folder is walked. The first match in
        // directory order wins.
        for (Poco::DirectoryIterator it = _path.empty() ? end : Poco::DirectoryIterator(_path); it != end; ++it) {
            if (Poco::Path(it.name()).getExtension() == "vdb") {
                _currentSignatureFile = it.path().toString();
                break;
            }
        }
    } catch (const Poco::Exception&) {
        _vlLogger.error("Poco DirectoryIterator caught an Exception");
    }
    if (!ADataBase::isValid())
        return false;
    // The base check must pass a second time with no signature file set.
    _currentSignatureFile.clear();
    return ADataBase::isValid();
}

std::string VLDataBase::baseName() const
{
    return _baseFileName;
}

// A missing file, a missing "Version" entry and a read failure all give an empty string.
std::string VLDataBase::UpVersion() const
{
    try {
        const std::string file = _path + _upVersionFileName;
        if (!Poco::File(file).exists())
            return {};
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config(new Poco::Util::PropertyFileConfiguration(file));
        return config->getString("Version", "");
    } catch (const Poco::Exception&) {
        return {};
    }
}

} // namespace VELTRA
