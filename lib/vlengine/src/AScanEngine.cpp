/*
 * Loads an engine's shared library once its signature database has passed the checks, lists the
 * partitions of the system, and carries the abort signal for archive scans. initCore and
 * uninitCore load and unload the library object in the private part, which the library accessors
 * also use. scanBootSector fills the device list that bootDevices hands out, both under one mutex.
 * The abort signal belongs to the process and not to an engine: it is a counter that a scanning
 * thread compares with the value it noted at its start.
 */
#include "vlengine/AScanEngine.h"

#include "vlengine/ADataBase.h"
#include "vlengine/AScanEnginePrivate.h"

#include "vlavcommon/ObjectContainer.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/StringTokenizer.h>

#include <fstream>

namespace VELTRA {

std::atomic<std::uint64_t> AScanEnginePrivate::s_bAbort{0};

namespace {
// The abort count seen when the scan running on this thread started; a thread that
// never marked a start counts from the start of the process.
thread_local std::uint64_t t_scanStartedAt = 0;
} // namespace

AScanEnginePrivate::AScanEnginePrivate() = default;
AScanEnginePrivate::~AScanEnginePrivate() = default;

AScanEngine::AScanEngine() : AScanEngine(new AScanEnginePrivate) {}

// Takes ownership of privatePart, which the destructor deletes, so it must come from new and serve
// one engine; null is replaced by a default part.
AScanEngine::AScanEngine(AScanEnginePrivate* privatePart)
    : _private(privatePart ? privatePart : new AScanEnginePrivate),
      _logger(Poco::Logger::get("vlavserver.AScanEngine"))
{
}

AScanEngine::~AScanEngine()
{
    // An exception here ends the process: a library that cannot be unloaded
    // leaves the process in a state nobody can reason about.
    if (_private->library.isLoaded())
        _private->library.unload();
    delete _private;
}

bool AScanEngine::initCore(ScanProfile::EngineSection section)
{
    // Stored before the checks, so section() names the requested section even after a refusal or
    // the exception below.
    _private->section = section;
    if (_database.isNull())
        throw Poco::NullPointerException("engine has no signature database");
    // ADataBase::isAvailable replaces the stored path, so it has to run before path() is read
    // further down.
    if (!_database->isAvailable(section)) {
        _logger.error(Poco::format("%s Engine database does not exist", ScanProfile::sectionToString(section)));
        return false;
    }
    if (!_database->isValid()) {
        _logger.error("Engine database checksum verification failed. Library may be  damaged!");
        return false;
    }
    if (_private->library.isLoaded()) {
        _logger.information("engine is already loaded.");
        return true;
    }
    // Plain concatenation: the database path must end with a slash, as in "/db/" + "engine.so".
    const std::string file = _database->path() + libName();
    if (!Poco::File(file).exists())
        return false;
    try {
        _private->library.load(file);
        _logger.information(Poco::format("Engine library loaded: %s", libName()));
        return true;
    } catch (const Poco::LibraryAlreadyLoadedException& e) {
        _logger.information(Poco::format("Library already loaded Exception: %s", e.displayText()));
        return true;
    } catch (const Poco::LibraryLoadException& e) {
        _logger.error(Poco::format("Library load Exception: %s", e.displayText()));
        return false;
    }
}

void AScanEngine::uninitCore()
{
    if (!_private->library.isLoaded()) {
        _logger.information(Poco::format("Engine library %s is not loaded.", libName()));
        return;
    }
    _private->library.unload();
    _logger.information(Poco::format("Engine library unloaded: %s", libName()));
}

bool AScanEngine::cleanEngineMemory()
{
    return true;
}

AScanEngine::ObjectPtr AScanEngine::scanBootSector(const ProfilePtr&)
{
    std::lock_guard<std::recursive_mutex> lock(_private->bootDeviceMutex);
    // Emptied before the table is opened, so repeated calls add no duplicates and an unreadable
    // table leaves an empty list.
    _bootDevices.clear();
    std::ifstream in(Veltra::SystemPath("/proc/partitions"));
    if (in) {
        std::string line;
        // Column header and the blank line after it.
        std::getline(in, line);
        std::getline(in, line);
        while (std::getline(in, line)) {
            Poco::StringTokenizer tokens(line, " \t",
                                         Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
            if (tokens.count() < 4)
                continue;
            const std::string device = "/dev/" + tokens[3];
            // Matches anywhere in the path, so sr0, loop0 and fd0 drop out. It runs before
            // SystemPath is applied, so the letters of a root folder cannot exclude a disk.
            if (device.find("sr") != std::string::npos || device.find("loop") != std::string::npos ||
                device.find("fd") != std::string::npos)
                continue;
            _bootDevices.push_back(Veltra::SystemPath(device));
        }
    }
    return std::make_shared<ObjectContainer>("#BootSector");
}

void AScanEngine::abortSODArchiveScan()
{
    AScanEnginePrivate::s_bAbort.fetch_add(1);
}

void AScanEngine::resumeSODArchiveScan()
{
    t_scanStartedAt = AScanEnginePrivate::s_bAbort.load();
}

bool AScanEngine::isSODArchiveScanAborted()
{
    // A scan that noted 4 counts as aborted once the counter reaches 5; a scan starting then notes
    // 5 and runs on, without taking the abort back from the first.
    return AScanEnginePrivate::s_bAbort.load() != t_scanStartedAt;
}

ScanProfile::EngineSection AScanEngine::section() const
{
    return _private->section;
}

std::list<std::string> AScanEngine::bootDevices() const
{
    // The list is copied under the lock. The mutex is recursive, so a thread already holding
    // bootDeviceMutex() can call this without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(_private->bootDeviceMutex);
    return _bootDevices;
}

std::recursive_mutex& AScanEngine::bootDeviceMutex() const
{
    return _private->bootDeviceMutex;
}

bool AScanEngine::libraryLoaded() const
{
    return _private->library.isLoaded();
}

std::string AScanEngine::libraryPath() const
{
    return _private->library.getPath();
}

void* AScanEngine::librarySymbol(const std::string& name) const
{
    return _private->library.getSymbol(name);
}

void AScanEngine::unloadLibrary()
{
    if (_private->library.isLoaded())
        _private->library.unload();
}

} // namespace VELTRA
