/*
 * Carries out one update run on a local folder: parse the server's list, compare it with the files
 * on disk, fetch what differs and put it in place after a checksum test. Parsing fills tupleList,
 * evaluating it fills downloadQueue, and perform works that queue off through the virtual request
 * methods. Evaluation and cleaning both read tupleList, so the list must be parsed before either.
 * Two counters span the run: m_failedFiles turns the result into FileNotObtained, and m_runBytes
 * is held against the byte limit of a run.
 */
#include "qorupdate/AUpdateBase.h"

#include "qorupdate/ServerError.h"
#include "qorupdate/UpdateServerHost.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <set>

namespace VELTRA {

using Veltra::ZizaDedud::UpdateServer::Service::FileNotObtained;

AUpdateBase::AUpdateBase() : m_logger(Poco::Logger::get("AUpdateBase")) {}

AUpdateBase::AUpdateBase(const std::string& path, const std::string& version)
    : m_path(path), m_version(version), m_logger(Poco::Logger::get("AUpdateBase"))
{
}

AUpdateBase::~AUpdateBase() = default;

// Names from the list are appended to the update folder by localPath, so a name with a slash, or
// "..", would lead out of it. A NUL is refused because the system calls would cut the path there
// and address another file than the one checked.
bool AUpdateBase::IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool AUpdateBase::HasNetworkInterface()
{
    // The test server is local; no outside interface is needed to reach it.
    if (Veltra::ZizaDedud::UpdateServer::Service::UpdateServerHost::TestServerHost())
        return true;
    try {
        // Lists only interfaces that are up and have an IP address. Only Ethernet and Wi-Fi count,
        // so a machine with nothing but loopback or a tunnel is reported as having none, and so is
        // one whose interfaces cannot be listed.
        for (const auto& interface : Poco::Net::NetworkInterface::list(true, true)) {
            const auto type = interface.type();
            if (type == Poco::Net::NetworkInterface::NI_TYPE_ETHERNET_CSMACD ||
                type == Poco::Net::NetworkInterface::NI_TYPE_IEEE80211)
                return true;
        }
    } catch (const Poco::Exception&) {
    }
    return false;
}

bool AUpdateBase::connectToServer()
{
    // A check set in m_networkCheck replaces the real look at the interfaces entirely.
    const bool available = m_networkCheck ? m_networkCheck() : HasNetworkInterface();
    if (!available)
        m_logger.warning("No valid network interface found!");
    return available;
}

// Returns the code of requestVersion unchanged when it is not 0, FileNotObtained when the list or
// a file failed, and 0 otherwise. One failed file does not end the run; the remaining ones are
// still requested.
int AUpdateBase::perform()
{
    // Both counters start over before the first request, so that refusals counted while the list
    // is being handled still belong to this run.
    m_failedFiles = 0;
    m_runBytes = 0;
    const int code = requestVersion();
    if (code != 0) {
        m_logger.error(Poco::format("Update version request returned an error code: %d", code));
        return code;
    }
    if (!requestFileList()) {
        m_logger.error("Update file list could not be retrieved.");
        return FileNotObtained;
    }
    int result = 0;
    // The byte limit is looked at only while files are still queued: a last file that takes the
    // total past it does not fail the run here.
    while (!downloadQueue.empty() && !runBudgetSpent()) {
        const std::size_t before = downloadQueue.size();
        const bool received = requestFile();
        if (!received) {
            m_logger.warning("Could not retrieve update file, skipping.");
            result = FileNotObtained;
        }
        // A received file has left the queue; make sure a failed one does too.
        if (!received || downloadQueue.size() == before)
            downloadQueue.pop_front();
    }
    // Catches failures that requestFile did not report through its return value, such as refused
    // list entries or a run stopped by its byte limit.
    if (m_failedFiles > 0) {
        m_logger.error(Poco::format("%u update files were refused or could not be stored.", m_failedFiles));
        result = FileNotObtained;
    }
    return result;
}

// Takes the quoted value after each "F=" and splits it at "|". For F="a.zip|1,024|abc" the tuple
// is {a.zip, 1,024, abc}: name, size, checksum. Empty parts are dropped, so "a.zip||abc" gives two
// elements and is refused later for being short. A value without a closing quote runs to the end
// of the text and is the last one.
AUpdateBase::TupleList AUpdateBase::createTupleListFromRaw(const std::string& raw)
{
    tupleList.clear();
    std::string rest = raw;
    for (auto marker = rest.find("F="); marker != std::string::npos; marker = rest.find("F=")) {
        rest.erase(0, std::min(rest.size(), marker + 3)); // "F=" and the opening quote
        const auto quote = rest.find('"');
        const std::string value = rest.substr(0, quote);
        rest.erase(0, quote == std::string::npos ? rest.size() : quote);
        Poco::StringTokenizer parts(value, "|", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
        tupleList.emplace_back(parts.begin(), parts.end());
    }
    return tupleList;
}

std::string AUpdateBase::localPath(const Tuple& tuple) const
{
    return m_path + "/" + (tuple.empty() ? std::string() : tuple[0]);
}

// Each call adds one to the count that makes perform report FileNotObtained, so it is meant for
// final failures, not for an attempt that will be repeated.
void AUpdateBase::failFile(const std::string& message)
{
    m_logger.error(message);
    ++m_failedFiles;
}

// Refuses a list as a whole, by number of files or by the sum of the listed sizes. A refusal
// empties the queue and counts as a single failure, however many files it held.
bool AUpdateBase::listWithinBounds()
{
    if (tupleList.size() > m_maxListFiles) {
        failFile(Poco::format("Update file list of %z files refused: a set has at most %z.", tupleList.size(),
                              m_maxListFiles));
        downloadQueue.clear();
        return false;
    }
    // An unreadable size is bounded while that file downloads.
    const std::uint64_t budget = remainingRunBytes();
    std::uint64_t queued = 0;
    bool over = false;
    for (const Tuple& tuple : downloadQueue) {
        Poco::UInt64 listed = 0;
        if (tuple.size() < 2 || !Poco::NumberParser::tryParseUnsigned64(tuple[1], listed, ','))
            continue;
        // queued never exceeds budget, so the subtraction cannot wrap, whereas adding a huge
        // listed size to queued could. With a budget of 100 and 70 queued, a file of 40 is
        // compared with 30 and refuses the list.
        if (listed > budget - queued) {
            over = true;
            break;
        }
        queued += listed;
    }
    if (over) {
        failFile(Poco::format("Update file list refused: its files add up to more than the %?u bytes a run may fetch.",
                              m_maxRunBytes));
        downloadQueue.clear();
        return false;
    }
    return true;
}

// The listed sizes were bounded beforehand; this checks the bytes that really arrived. Exactly the
// maximum is still allowed. Past it, the rest of the queue is dropped and one failure is counted.
bool AUpdateBase::runBudgetSpent()
{
    if (m_runBytes <= m_maxRunBytes)
        return false;
    failFile(Poco::format("The run fetched more than the %?u bytes it may; %z queued files given up.", m_maxRunBytes,
                          downloadQueue.size()));
    downloadQueue.clear();
    return true;
}

// Rebuilds downloadQueue from tupleList. A file is queued when it is missing, differs in size or
// checksum, or cannot be examined. Entries that are too short or have an unacceptable name count
// as failures but do not stop the others.
void AUpdateBase::evaluateTupleList()
{
    zipFileQueued = false;
    downloadQueue.clear();
    // An oversized list is refused before any file is examined, which saves a disk access and
    // possibly a checksum for each entry.
    if (tupleList.size() > m_maxListFiles) {
        listWithinBounds();
        return;
    }
    for (const Tuple& tuple : tupleList) {
        if (tuple.size() < 3) {
            failFile(Poco::format("Update file list entry with %z of 3 elements refused.", tuple.size()));
            continue;
        }
        if (!IsPlainFileName(tuple[0])) {
            failFile(Poco::format("Update file name \"%s\" refused: not a plain file name.", tuple[0]));
            continue;
        }
        const std::string path = localPath(tuple);
        try {
            Poco::File file(path);
            if (!file.exists()) {
                m_logger.information(Poco::format("Update file does not exist: %s", path));
                downloadQueue.push_back(tuple);
                continue;
            }
            // Reached only for files that exist. If the listed size is unreadable, the local file
            // stays as it is; a missing file was queued above without its size being read. Commas
            // group digits, so "1,024" is 1024.
            Poco::UInt64 listed = 0;
            if (!Poco::NumberParser::tryParseUnsigned64(tuple[1], listed, ',')) {
                m_logger.information(Poco::format("Size value \"%s\" for update file \"%s\" could not be parsed, skipping.",
                                                  tuple[1], tuple[0]));
                continue;
            }
            const bool zip = Poco::Path(path).getExtension() == "zip";
            // The size is compared first because it is cheap; the checksum is computed only when
            // the lengths agree.
            const Poco::UInt64 actual = file.getSize();
            if (actual != listed) {
                zipFileQueued = zipFileQueued || zip;
                m_logger.information(Poco::format("Size mismatch for update file \"%s\" - expected %?u, have %?u. Skipping.",
                                                  path, listed, actual));
                downloadQueue.push_back(tuple);
                continue;
            }
            if (isChecksumValid(path, tuple[2]))
                continue;
            zipFileQueued = zipFileQueued || zip;
            m_logger.information(
                Poco::format("Checksum mismatch for update file \"%s\" - expected %s. Skipping.", path, tuple[2]));
            downloadQueue.push_back(tuple);
        } catch (const Poco::Exception& e) {
            // A local file that cannot be looked at is fetched again.
            m_logger.information(Poco::format("Update file \"%s\" could not be examined: %s", path, e.displayText()));
            downloadQueue.push_back(tuple);
        }
    }
    if (!listWithinBounds())
        return;
    if (!downloadQueue.empty())
        m_logger.information(Poco::format("Update files queued for installation: %z", downloadQueue.size()));
    else
        m_logger.notice("No files queued for installation, everything is up to date.");
}

// Removes whatever the folder holds beyond the names in tupleList. It goes by the whole list, not
// the queue, so files that were already current stay.
void AUpdateBase::cleanFilesNotInTupleList()
{
    // With an empty list nothing would count as listed and the whole folder would be deleted.
    if (tupleList.empty())
        return;
    // Listed names are plain file names, so an entry is compared by its name alone and a
    // listed file is never removed because the folder's path is spelled differently.
    std::set<std::string> listed;
    for (const Tuple& tuple : tupleList) {
        if (!tuple.empty())
            listed.insert(tuple[0]);
    }
    // Paths are collected first and removed afterwards, so the folder does not change while it is
    // being read. If reading it fails halfway, nothing is removed.
    std::vector<std::string> unused;
    try {
        for (Poco::DirectoryIterator it(m_path), end; it != end; ++it) {
            if (!listed.count(it.name()))
                unused.push_back(it->path());
        }
    } catch (const Poco::Exception& e) {
        m_logger.warning(Poco::format("Update folder \"%s\" could not be read: %s", m_path, e.displayText()));
        return;
    }
    for (const std::string& path : unused) {
        try {
            // Not recursive: a subfolder with content makes this throw, is logged and stays.
            Poco::File(path).remove(false);
            m_logger.information(Poco::format("Removed unused local file: %s", path));
        } catch (const Poco::Exception& e) {
            m_logger.error(Poco::format("Exception while removing unused local file \"%s\": %s", path, e.displayText()));
        }
    }
}

// Expects a tuple with at least three elements. Returns false for a wrong checksum, after counting
// the failure; errors in closing or renaming leave as exceptions for the caller to handle.
bool AUpdateBase::installStaged(StagedFile& staged, const Tuple& tuple)
{
    // Closing first puts the buffered data on disk; otherwise the size and checksum below could be
    // taken from an incomplete file.
    staged.close();
    try {
        // Counted before the checksum test, so rejected downloads use up the run's bytes as well.
        m_runBytes += Poco::File(staged.path()).getSize();
    } catch (const Poco::Exception&) {
    }
    if (isChecksumValid(staged.path(), tuple[2])) {
        staged.commit();
        return true;
    }
    m_logger.error(Poco::format("Invalid checksum for file \"%s\", expected %s.", staged.finalPath(), tuple[2]));
    staged.discard();
    failFile(Poco::format("Download of update file \"%s\" deleted: its checksum does not match.", tuple[0]));
    return false;
}

// Returns true only when the content passed its checksum and was renamed into place. Empty content
// or an empty tuple returns false at once, without counting a failure or touching the queue.
bool AUpdateBase::writeFile(const std::string& content, const Tuple& tuple)
{
    if (content.empty() || tuple.empty())
        return false;
    bool placed = false;
    if (tuple.size() < 3 || !IsPlainFileName(tuple[0])) {
        failFile(Poco::format("Update file name \"%s\" refused: not a plain file name.", tuple[0]));
    } else {
        // A failed write is tried again; content whose checksum is wrong stays wrong.
        bool written = false;
        for (int attempt = 1; attempt <= 3 && !written; ++attempt) {
            try {
                StagedFile staged(localPath(tuple));
                staged.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
                // Set before installStaged so that a wrong checksum, which returns false, ends the
                // loop. An exception from closing or renaming sets it back and allows another
                // attempt, at most three in all.
                written = true;
                placed = installStaged(staged, tuple);
            } catch (const Poco::Exception& e) {
                written = false;
                m_logger.error(
                    Poco::format("Exception while writing file \"%s\" to disk: %s", localPath(tuple), e.displayText()));
            }
        }
        // A wrong checksum was already counted by installStaged, so only content that could not be
        // written is counted here.
        if (!written)
            failFile(Poco::format("Update file \"%s\" could not be stored.", tuple[0]));
    }
    if (!downloadQueue.empty())
        downloadQueue.pop_front();
    return placed;
}

} // namespace VELTRA
