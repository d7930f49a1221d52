/*
 * Adapts the base download session to a signature set that has one database under a fixed name.
 * The engine package names are excluded before the base class builds the file list. After each
 * file the base fetches, a full database with another name is renamed to the fixed one and the
 * patch files are removed. Once the whole run has succeeded, the zip packages in the update folder
 * are unpacked there.
 */
#include "vlavupdate/VLUpdateSslSocketSession.h"

#include "qorupdate/ServerError.h"
#include "qorupdate/ZipUnpacker.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <algorithm>
#include <vector>

namespace VELTRA {

using Veltra::ZizaDedud::UpdateServer::Service::FileNotObtained;

const std::string VLUpdateSslSocketSession::_s_sComponent = "13";
const std::string VLUpdateSslSocketSession::DatabaseName = "VLAV.vdb";
const std::string VLUpdateSslSocketSession::PatchMarker = "VLAV_";

VLUpdateSslSocketSession::VLUpdateSslSocketSession() : m_vlLogger(Poco::Logger::get("VLUpdateSslSocketSession")) {}

AUpdateBase::TupleList VLUpdateSslSocketSession::createTupleListFromRaw(const std::string& raw)
{
    // The engine package comes with the program, never with the signatures.
    for (const char* name : {"VLAV.dll", "VLAV.dll.zip"}) {
        // The list may be built more than once in a session; the check keeps the names from piling
        // up.
        if (std::find(m_excludedNames.begin(), m_excludedNames.end(), name) == m_excludedNames.end())
            m_excludedNames.push_back(name);
    }
    return AUpdateSslSocketSession::createTupleListFromRaw(raw);
}

bool VLUpdateSslSocketSession::requestFile()
{
    if (downloadQueue.empty())
        return false;
    // Copied before the base call, so the check below does not depend on what that call leaves in
    // the queue. An entry without fields gives an empty name, which has no "vdb" extension and is
    // left alone.
    const std::string name = downloadQueue.front().empty() ? std::string() : downloadQueue.front()[0];
    if (!AUpdateSslSocketSession::requestFile())
        return false;
    // A refused download is gone already; the run fails for it.
    if (Poco::Path(name).getExtension() == "vdb" && name != DatabaseName && Poco::File(m_path + "/" + name).exists())
        return keepDatabaseName(name);
    return true;
}

bool VLUpdateSslSocketSession::keepDatabaseName(const std::string& name)
{
    // A full database replaces the installed one under the fixed name; the patch files
    // named after older versions belong to the database it replaces.
    try {
        Poco::File target(m_path + "/" + DatabaseName);
        if (target.exists())
            target.remove();
        // The rename has to come before the patch sweep: a download called "VLAV_7.vdb" contains
        // the patch marker itself and would be deleted, while "VLAV.vdb" does not contain it and
        // survives.
        Poco::File(m_path + "/" + name).renameTo(target.path());
    } catch (const Poco::Exception& e) {
        failFile(Poco::format("Signature database \"%s\" could not take its fixed name: %s", name, e.displayText()));
        return false;
    }
    // Paths are collected first and removed afterwards, so the folder does not change under the
    // iterator. Failures from here on are only logged: the database already has its fixed name,
    // and the file still counts as fetched.
    std::vector<std::string> patches;
    try {
        for (Poco::DirectoryIterator it(m_path), end; it != end; ++it) {
            if (it.name().find(PatchMarker) != std::string::npos)
                patches.push_back(it->path());
        }
    } catch (const Poco::Exception& e) {
        m_vlLogger.error(Poco::format("Update folder \"%s\" could not be read: %s", m_path, e.displayText()));
    }
    for (const std::string& path : patches) {
        try {
            Poco::File file(path);
            if (file.exists())
                file.remove();
        } catch (const Poco::Exception& e) {
            m_vlLogger.error(Poco::format("Removing file \"%s\" failed with exception: %s", path, e.displayText()));
        }
    }
    return true;
}

int VLUpdateSslSocketSession::perform()
{
    const int result = AUpdateSslSocketSession::perform();
    if (result != 0)
        return result;
    try {
        // Listed completely before unpacking starts, because unpacking writes into the folder
        // being iterated. A zip that comes out of a package is therefore not unpacked in turn.
        std::vector<std::string> packages;
        for (Poco::DirectoryIterator it(m_path), end; it != end; ++it) {
            if (Poco::Path(it.name()).getExtension() == "zip" && it->isFile())
                packages.push_back(it->path());
        }
        // Directory iteration has no defined order; sorting makes the unpacking order repeatable.
        std::sort(packages.begin(), packages.end());
        for (const std::string& package : packages)
            ZipUnpacker::unpack(package, m_path);
    } catch (const std::exception& e) {
        // Signatures whose packages are not all unpacked are no complete set.
        m_vlLogger.error(
            Poco::format("Failed to unzip files in path \"%s\" with exception: %s", m_path, std::string(e.what())));
        return FileNotObtained;
    }
    return 0;
}

} // namespace VELTRA
