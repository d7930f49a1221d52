/*
 * Runs an update on top of AUpdateBase::perform(): the base run refreshes the engine's files, then
 * the versions before and after it decide which list of database files to fetch. That list is
 * either a patch from the installed version or the full set. Downloaded packages are then
 * unpacked, the version is written to a file and the run is confirmed to the server. The base
 * information in m_baseMap is shared by these steps and has to be reset once the base run has
 * replaced it.
 */
#include "qorupdate/VLUpdateSslSession.h"

#include "qorupdate/ServerError.h"
#include "qorupdate/StagedFile.h"
#include "qorupdate/ZipUnpacker.h"

#include <Poco/AutoPtr.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace VELTRA {

using Veltra::ZizaDedud::UpdateServer::Service::AlreadyUpToDate;
using Veltra::ZizaDedud::UpdateServer::Service::FileNotObtained;
using Veltra::ZizaDedud::UpdateServer::Service::InvalidInstruction;

namespace {

// The result of a complete run whose confirmation failed.
constexpr int ConfirmationFailed = -1;

// Names of the regular files directly in `dir` with this extension, in name order.
std::vector<std::string> filesWithExtension(const std::string& dir, const std::string& extension)
{
    // The paths are collected before anything is done with them, so callers can delete or add
    // files without disturbing the directory iteration.
    std::vector<std::string> paths;
    for (Poco::DirectoryIterator it(dir), end; it != end; ++it) {
        // Poco gives the extension without its dot, and the comparison is case-sensitive: "a.zip"
        // matches "zip", "a.ZIP" does not.
        if (Poco::Path(it.name()).getExtension() == extension && it->isFile())
            paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

const std::string VLUpdateSslSession::VersionFileName = "upversion.htm";
const std::string VLUpdateSslSession::DefaultPrefix = "VLAV_";

VLUpdateSslSession::VLUpdateSslSession() : m_vlLogger(Poco::Logger::get("qorupdate.vlupdatesslsession")) {}

VLUpdateSslSession::VLUpdateSslSession(const std::string& path, const std::string& version)
    : AUpdateSslSession(path, version), m_vlLogger(Poco::Logger::get("qorupdate.vlupdatesslsession"))
{
}

// A missing key and an unparsable number both give the fallback. The comma is the thousands
// separator, so "1,234" reads as 1234.
int VLUpdateSslSession::baseNumber(const std::string& key, int fallback) const
{
    int value = fallback;
    if (m_baseMap.count(key) && Poco::NumberParser::tryParse(m_baseMap.at(key), value, ','))
        return value;
    return fallback;
}

std::string VLUpdateSslSession::baseText(const std::string& key) const
{
    return m_baseMap.count(key) ? m_baseMap.at(key) : std::string();
}

// `message` and `failure` are format strings with one %s each. The first file that cannot be
// removed ends the loop, leaving the later ones in place; this is logged and the run continues.
void VLUpdateSslSession::deleteByExtension(const std::string& extension, const std::string& message,
                                           const std::string& failure)
{
    try {
        for (const std::string& path : filesWithExtension(m_path, extension)) {
            m_vlLogger.information(Poco::format(message, path));
            Poco::File(path).remove();
        }
    } catch (const Poco::Exception& e) {
        m_vlLogger.error(Poco::format(failure, e.displayText()));
    }
}

int VLUpdateSslSession::perform()
{
    m_failedFiles = 0;
    // Version and prefix are read before the base run, which may overwrite them. They describe
    // what the installed databases belong to.
    int current = baseNumber("InternalVersion", -1);
    m_vlLogger.information(Poco::format("Current version in path is %d", current));
    const std::string oldPrefix = baseText("FilePrefix");
    // UnZipFile() later unpacks all zip files in the folder, so old packages have to go before new
    // ones arrive.
    if (!m_incremental)
        deleteByExtension("zip", "Deleting incompatible engine file: %s",
                          "Exception while cleaning incompatible update files: %s");

    int result = AUpdateBase::perform();
    if (result != 0)
        return result;

    // The base run may just have replaced the engine's base information.
    m_baseMap.reset();
    const int next = baseNumber("InternalVersion", -1);
    m_vlLogger.notice(Poco::format("New Version on the update server: %d", next));
    if (next == current && m_incremental) {
        m_vlLogger.notice("No need to update. Latest signature and engine files are already installed.");
        // Packages present in the folder are unpacked even when the version is unchanged, and a
        // failure here fails the run.
        if (!UnZipFile(m_path))
            return FileNotObtained;
        SaveVersionIntoFile(m_path, m_version);
        return confirm() ? AlreadyUpToDate : ConfirmationFailed;
    }

    const int minimum = baseNumber("DiffUpdateMinVersion", 0);
    m_vlLogger.information(Poco::format("Supported minimum update version %d", minimum));
    m_vlLogger.information(Poco::format("Update is %s", std::string(m_incremental ? "Incremental" : "Nonincremental")));
    const std::string newPrefix = baseText("FilePrefix");
    // A patch needs an incremental run, a known minimum, an installed version not below it and an
    // unchanged prefix. With minimum 100, current 120 and next 130 the list is "VLAV_120-130"
    // under the default prefix. With current 90, or -1 for unknown, the databases are deleted and
    // "VLAV_0-130" is asked for.
    const bool patch = minimum > 0 && current >= minimum && oldPrefix == newPrefix && m_incremental;
    if (!patch) {
        deleteByExtension("vdb", "Deleting incompatible virus database: %s",
                          "Exception while deleting incompatible virus databases: %s");
        current = 0;
    }
    const std::string prefix = newPrefix.empty() ? DefaultPrefix : newPrefix;
    result = downloadPatchList(Poco::format("%s%d-%d", prefix, current, next));
    if (result != 0)
        return result;
    if (!UnZipFile(m_path))
        return FileNotObtained;
    SaveVersionIntoFile(m_path, m_version);
    // By now the files are installed and the version is saved, so ConfirmationFailed does not mean
    // that the update has to be undone.
    return confirm() ? 0 : ConfirmationFailed;
}

// Fetches the named list and then each file on it. A missing list, a bad address or a failed
// request gives InvalidInstruction; a refused list or files that failed give FileNotObtained.
int VLUpdateSslSession::downloadPatchList(const std::string& name)
{
    std::string answer;
    try {
        clientSession.connectToHost(Poco::URI(listBaseUrl), limits().transferTimeout);
        // The status can be ignored because requestQuery() empties the answer for anything but
        // 200. An exception leaves it empty too, so one check below covers both.
        answer = clientSession.requestQuery(Poco::URI(listBaseUrl + name).toString(), "", "").second;
    } catch (const Poco::Exception& e) {
        m_vlLogger.error(Poco::format("Invalid update list address %s: %s", listBaseUrl + name, e.displayText()));
    }
    if (answer.empty()) {
        m_vlLogger.error(Poco::format("Could not retrieve update file list from server with URL: %s", listBaseUrl + name));
        return InvalidInstruction;
    }
    createTupleListFromRaw(answer);
    // The whole list is queued without comparing it to the files already in the folder.
    downloadQueue = tupleList;
    if (!listWithinBounds())
        return FileNotObtained;
    try {
        // Downloads have their own base address, which may name another host than the list, so the
        // session is connected anew.
        clientSession.connectToHost(Poco::URI(downloadBaseUrl), limits().transferTimeout);
    } catch (const Poco::Exception& e) {
        m_vlLogger.error(Poco::format("Invalid download address %s: %s", downloadBaseUrl, e.displayText()));
        return InvalidInstruction;
    }
    // The loop relies on requestFile() taking its entry off the queue. A file that arrived but was
    // refused does not stop it; such files show up in m_failedFiles.
    while (!downloadQueue.empty() && !runBudgetSpent()) {
        if (!requestFile())
            return InvalidInstruction;
    }
    return m_failedFiles > 0 ? FileNotObtained : 0;
}

// Packages are unpacked in name order, so a later one overwrites members of the same name. The
// first failure stops the work, and what earlier packages delivered stays in the folder.
bool VLUpdateSslSession::UnZipFile(const std::string& dir)
{
    try {
        for (const std::string& package : filesWithExtension(dir, "zip")) {
            m_vlLogger.information("Update package \"" + package + "\" was found and will be unzipped.");
            ZipUnpacker::unpack(package, dir);
        }
        return true;
    } catch (const Poco::Exception& e) {
        m_vlLogger.error(Poco::format("Exception while unpacking update packages: %s", e.displayText()));
    }
    return false;
}

// Failures are logged and not reported to the caller, so they do not change the result of the run.
void VLUpdateSslSession::SaveVersionIntoFile(const std::string& dir, const std::string& version)
{
    const std::string path = dir + "/" + VersionFileName;
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> properties = new Poco::Util::PropertyFileConfiguration;
        // Loading the existing file first keeps its other properties; only "Version" is replaced.
        if (Poco::File(path).exists())
            properties->load(path);
        properties->setString("Version", version);
        // The text is complete before the staged file is opened, so a failure while saving the
        // properties cannot leave a half-written version file.
        std::ostringstream text;
        properties->save(text);
        StagedFile staged(path);
        staged.stream() << text.str();
        staged.commit();
    } catch (const Poco::Exception& e) {
        m_vlLogger.error("Failed to save file \"" + path + "\": " + e.displayText());
    }
}

} // namespace VELTRA
