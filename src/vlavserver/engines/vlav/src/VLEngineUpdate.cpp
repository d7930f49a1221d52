// Incremental signature updates inside the running engine: the update tool
// drops "*.vdu" patches into the signature folder, the engine library applies
// them, and the engine tidies the folder afterwards.
#include "vlavengine/VLEngine.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <vector>

namespace VELTRA {

namespace {
// The result has no dot and keeps its case: "a.vdu" gives "vdu", while "A.VDU" gives "VDU" and
// matches none of the comparisons here.
std::string extensionOf(const std::string& name)
{
    return Poco::Path(name).getExtension();
}
} // namespace

// Walks the folder only until one patch and one database file are found, so the log may name fewer
// files than there are.
int VLEngine::UpdateCorePre()
{
    bool patchFound = false;
    bool databaseFound = false;
    const std::string folder = database();
    // Without a located folder there is nothing to walk (an empty path would be the working folder).
    Poco::DirectoryIterator end;
    for (Poco::DirectoryIterator it = folder.empty() ? end : Poco::DirectoryIterator(folder);
         it != end && !(patchFound && databaseFound); ++it) {
        const std::string extension = extensionOf(it.name());
        if (extension == "vdu") {
            patchFound = true;
            _logger.information(Poco::format("Patch found: %s", it.path().toString()));
        } else if (extension == "vdb") {
            databaseFound = true;
            _logger.information(Poco::format("Virus database found: %s", it.path().toString()));
        }
    }
    // Checked before the patch flag: patches without a database still give 0, since there is
    // nothing to apply them to.
    if (!databaseFound) {
        _logger.error("No virus database found.");
        return 0;
    }
    return patchFound ? 1 : 2;
}

// Having no patch counts as success and leaves the library uncalled; having no database is a
// failure.
bool VLEngine::updateCore()
{
    const int pre = UpdateCorePre();
    if (pre == 0)
        return false;
    if (pre == 2)
        return true;
    const std::string folder = database();
    _logger.information(Poco::format("Starting incremental update on database \"%s\"", folder));
    TUpdateData data(folder);
    if (!VLFPtrs::VLAVUpdate) {
        _logger.error(Poco::format("Engine %s is not started; update not applied", name()));
        return false;
    }
    // data is on the stack and is filled by the callback while this call runs; UpdateCorePost then
    // acts on what was collected.
    const int result = VLFPtrs::VLAVUpdate(folder.c_str(), &VLEngine::callback_updateVDU, &data);
    if (result != 0)
        _logger.error(Poco::format("Incremental update failed with error code %?d", result));
    // Runs whatever the result was, but touches only files the callback named.
    UpdateCorePost(data);
    return result == 0;
}

// The old database goes before the new one is renamed. If the old file is itself "vlav.vdb", the
// reverse order would delete the database just put in place.
void VLEngine::UpdateCorePost(const TUpdateData& data)
{
    for (const auto& file : data.filesToRemove) {
        // Each file has its own try block, so one that cannot be removed does not keep the rest
        // from being handled.
        try {
            Poco::File f(file);
            if (f.exists())
                f.remove();
        } catch (const Poco::Exception& e) {
            _logger.error(Poco::format("remove VDU file %s with exception %s", file, e.displayText()));
        }
    }
    if (!data.oldDatabaseFile.empty()) {
        try {
            Poco::File f(data.oldDatabaseFile);
            if (f.exists())
                f.remove();
        } catch (const Poco::Exception& e) {
            _logger.error(Poco::format("remove VDB file %s with exception %s", data.oldDatabaseFile, e.displayText()));
        }
    }
    if (!data.newDatabaseFile.empty()) {
        try {
            Poco::File f(data.newDatabaseFile);
            if (f.exists()) {
                _logger.information(Poco::format("upd file: %s", data.newDatabaseFile));
                // The folder must end in a slash, as none is inserted: "/x/" gives "/x/vlav.vdb".
                f.renameTo(data.signatureFolder + "vlav.vdb");
                _logger.information(Poco::format("Target file: %s vlav.vdb", data.signatureFolder));
            }
        } catch (const Poco::Exception& e) {
            _logger.error(Poco::format("Failed to remove file >%s< with exception %s", data.newDatabaseFile,
                                       e.displayText()));
        }
    }
}

// Mostly notes file names in the TUpdateData record for UpdateCorePost to handle after the library
// returns; only a corruption report changes the folder at once.
void VLEngine::callback_updateVDU(void* context, uint32_t code, const char* text)
{
    Poco::Logger& logger = Poco::Logger::get("vlavserver.VLEngine");
    if (!context) {
        logger.error(Poco::format("%s - no context data", std::string("callback_updateVDU")));
        return;
    }
    auto* data = static_cast<TUpdateData*>(context);
    // A null text becomes empty, and UpdateCorePost skips an empty database name.
    const std::string message = text ? text : "";
    logger.information(Poco::format("Update VDU: [%?d] %s", code, message));
    switch (code) {
    case VLAV::UpdateError:
    case VLAV::UpdateErrorWrite:
        // Only logged: the return value of VLAVUpdate decides whether updateCore reports failure.
        logger.error(Poco::format("Error while updating data base: %?d", code));
        break;
    case VLAV::UpdateCorrupt:
        try {
            // Removes patches and version files but keeps the "*.vdb" database. With "basevl.ver"
            // gone, VLDataBase::isAvailable returns false for this folder until the file is
            // supplied again. An exception ends the walk, leaving the remaining files in place.
            for (Poco::DirectoryIterator it(data->signatureFolder), end; it != end; ++it) {
                const std::string extension = extensionOf(it.name());
                if (extension == "vdu") {
                    logger.warning(Poco::format("Deleting patch due to corruption error: %s", it.path().toString()));
                    Poco::File(it.path()).remove();
                } else if (extension == "ver") {
                    logger.warning(Poco::format("Deleting base due to corruption error: %s", it.path().toString()));
                    Poco::File(it.path()).remove();
                }
            }
        } catch (const Poco::Exception&) {
            logger.error("Poco DirectoryIterator caught an Exception");
        }
        break;
    case VLAV::UpdateRemoveFile:
        // Names accumulate here, whereas each database name below is a single value that a later
        // report replaces.
        data->filesToRemove.push_back(message);
        break;
    case VLAV::UpdateNewDatabase:
        data->newDatabaseFile = message;
        break;
    case VLAV::UpdateOldDatabase:
        data->oldDatabaseFile = message;
        break;
    default:
        break;
    }
}

} // namespace VELTRA
