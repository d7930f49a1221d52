/*
 * Keeps reports in a folder of numbered page files, so that a writer adds at the newest end while
 * a reader empties the oldest. save() encodes a report as Base64 and appends it to today's newest
 * page, moving to a further page once the size limit is reached. load() queues whole pages and
 * removes them, while load_page() queues one and leaves its removal to a later delete_page(). When
 * a single page is to be read, both loaders first start a newer one, which turns writers away from
 * it. The folder listing is the shared state, and sorted names stand for age.
 */
#include "vlavclientdb/ReportRingBuffer.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

// Paths are built as folder plus name with nothing between, so folder must end with a slash.
// Without a clock the current time is used.
ReportRingBuffer::ReportRingBuffer(std::string folder, std::string prefix, uint32_t sizeLimit, Clock clock)
    : m_folder(std::move(folder)),
      m_prefix(std::move(prefix)),
      m_dateFormat("%Y%m%d"),
      m_sizeLimit(sizeLimit),
      m_clock(clock ? std::move(clock) : Clock([] { return Poco::Timestamp(); })),
      m_logger(Poco::Logger::get("Report.ReportRingBuffer"))
{
}

// Gives the date as in "20240131". A failure gives an empty string, on which callers stop; a null
// failure text keeps it out of the log.
std::string ReportRingBuffer::today(const char* failure)
{
    try {
        return Poco::DateTimeFormatter::format(m_clock(), m_dateFormat);
    } catch (const Poco::Exception& e) {
        if (failure)
            m_logger.error(Poco::format(failure, e.displayText()));
    } catch (const std::exception& e) {
        if (failure)
            m_logger.error(Poco::format(failure, std::string(e.what())));
    }
    return {};
}

// Appends to names without clearing it, in whatever order the directory yields, so callers sort or
// take the maximum. A folder that cannot be opened counts as having no matches.
std::size_t ReportRingBuffer::search_file_in_path(const std::string& prefix, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(m_folder.c_str());
    if (!dir)
        return 0;
    std::size_t found = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        names.push_back(name);
        ++found;
    }
    ::closedir(dir);
    return found;
}

std::string ReportRingBuffer::newestOf(const std::string& date)
{
    std::vector<std::string> pages;
    search_file_in_path(m_prefix + date, pages);
    if (pages.empty())
        return {};
    // Zero-padded page numbers make the greatest text the latest page: "-0010" follows "-0009".
    return *std::max_element(pages.begin(), pages.end());
}

std::vector<std::string> ReportRingBuffer::sortedPages()
{
    std::vector<std::string> pages;
    search_file_in_path(m_prefix, pages);
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Makes the page after current, keeping the date in its name, or today's page 0001 when current is
// empty. With prefix "p-", "p-20240131-0007.lst" splits into "p", "20240131" and "0007" and gives
// "p-20240131-0008.lst". The split relies on the prefix holding exactly one dash.
std::string ReportRingBuffer::create_next_file_in_path(const std::string& current)
{
    const std::string date = today("can not get time of the day due to %s ");
    if (date.empty())
        return {};
    std::string next = m_prefix + date + "-0001.lst";
    if (!current.empty()) {
        const std::string base = current.substr(0, current.find('.'));
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t dash = base.find('-', start);
            // For the last part dash is npos, and substr() cuts the oversized length to what
            // remains.
            parts.push_back(base.substr(start, dash - start));
            if (dash == std::string::npos)
                break;
            start = dash + 1;
        }
        if (parts.size() > 2) {
            unsigned number = 0;
            if (!Poco::NumberParser::tryParseUnsigned(parts[2], number))
                number = 0;
            next = parts[0] + "-" + parts[1] + "-" + Poco::format("%04u", number + 1) + ".lst";
        }
    }
    // Created empty here; a failure shows when the page is used.
    const int fd = ::open((m_folder + next).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    return next;
}

// A page whose size cannot be read counts as 0, so isEmptyFile() also reports a missing page as
// empty.
uint64_t ReportRingBuffer::sizeOf(const std::string& name) const
{
    struct stat st {};
    return ::stat((m_folder + name).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool ReportRingBuffer::isEmptyFile(const std::string& name) const { return sizeOf(name) == 0; }

bool ReportRingBuffer::remove(const std::string& name, std::string& failure) const
{
    if (::unlink((m_folder + name).c_str()) == 0)
        return true;
    failure = std::strerror(errno);
    return false;
}

bool ReportRingBuffer::save(const std::shared_ptr<ISettings>& report)
{
    const std::string date = today("can not get time of the day. %s");
    if (date.empty())
        return false;
    std::string page = newestOf(date);
    if (page.empty())
        page = create_next_file_in_path("");
    if (!report)
        return false;
    // A reader may have started a newer page meanwhile: the record goes there.
    const std::string newest = newestOf(date);
    if (newest.empty())
        return false;
    page = newest;
    // The limit is tested before writing: with a limit of 1000, a page of 999 bytes still takes a
    // whole record, and the next call moves on.
    if (sizeOf(page) >= m_sizeLimit) {
        m_logger.information(Poco::format("ReportRingBuffer::save() file over size in %s", m_folder + page));
        page = create_next_file_in_path(page);
        if (page.empty())
            return false;
    }
    const std::string path = m_folder + page;
    // There is no O_CREAT: if a reader removed the page since the listing, the save fails rather
    // than bringing the old name back.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string record = FastBase64::Encode(report->toString());
    bool written = true;
    if (!record.empty()) {
        record += RecordEnd;
        struct stat before {};
        ::fstat(fd, &before);
        std::size_t done = 0;
        while (done < record.size()) {
            // write() may take less than it was offered, so the loop goes on from done; an
            // interruption by a signal is retried.
            const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                written = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // A record cut short (a full disk) would swallow the next one when read: the page
        // goes back to the length it had.
        if (!written && ::ftruncate(fd, before.st_size) != 0)
            m_logger.error(Poco::format("ReportRingBuffer::save() could not cut back %s", path));
    }
    if (::close(fd) != 0)
        written = false;
    if (!written) {
        m_logger.error(Poco::format("ReportRingBuffer::save() could not write into file %s", path));
        return false;
    }
    m_logger.information(Poco::format("ReportRingBuffer::save() one line into file %s", path));
    return true;
}

// Queues the records that can be decoded and returns how many. A bad one is logged and skipped so
// that the rest of the page is still read. The file itself stays in place.
std::size_t ReportRingBuffer::readRecords(const std::string& name, Queue& queue, const char* context)
{
    std::ifstream in(m_folder + name, std::ios::binary);
    if (!in)
        return 0;
    std::size_t queued = 0;
    std::string record;
    // The text after the last end byte is read as a record too (a page cut short).
    while (std::getline(in, record, RecordEnd)) {
        if (record.empty()) {
            m_logger.information(Poco::format("%s WARNING ERROR get empty line ", std::string(context)));
            continue;
        }
        const std::string text = FastBase64::Decode(record);
        if (text.empty()) {
            m_logger.information(Poco::format("%s WARNING ERROR de_result of line %s", std::string(context), record));
            continue;
        }
        auto report = std::make_shared<MapSetting>(ReportKeys);
        if (!report->fromString(text)) {
            m_logger.information(Poco::format("%s WARNING ERROR report of line %s", std::string(context), record));
            continue;
        }
        queue.push(report);
        ++queued;
    }
    return queued;
}

// Yields a page whose name sorts after only, so save() picks it from then on. For
// "p-20240131-0003.lst" this is page 0004 on the same day, but "p-20240201-0001.lst" on the next.
std::string ReportRingBuffer::startNewerPage(const std::string& only, const std::string& date)
{
    const bool ofToday = only.compare(0, m_prefix.size() + date.size(), m_prefix + date) == 0;
    return create_next_file_in_path(ofToday ? only : std::string());
}

// Queues the oldest page but keeps its file, so the records stay on disk until delete_page() is
// called. True is returned both for records queued and for nothing waiting.
bool ReportRingBuffer::load_page(Queue& queue)
{
    std::vector<std::string> pages = sortedPages();
    if (pages.empty())
        return true;
    std::string started;
    if (pages.size() == 1) {
        const std::string date = today(nullptr);
        if (date.empty())
            return false;
        const std::string& only = pages.front();
        if (only.compare(0, m_prefix.size() + date.size(), m_prefix + date) == 0 && isEmptyFile(only)) {
            m_logger.information("ReportRingBuffer::load_page empty log file FOUND");
            return true;
        }
        started = startNewerPage(only, date);
        if (started.empty())
            return false;
    }
    const std::string oldest = pages.front();
    // create_next_file_in_path() returns a name even when the file could not be created, hence
    // this look at the disk. Without the newer page, save() would go on appending to the page
    // being read.
    if (!started.empty() && ::access((m_folder + started).c_str(), F_OK) != 0) {
        m_logger.error("ReportRingBuffer::load_page create file error.");
        return false;
    }
    m_logger.information(Poco::format("ReportRingBuffer::load_page filename = %s", m_folder + oldest));
    if (isEmptyFile(oldest)) {
        m_logger.information(Poco::format("ReportRingBuffer::load_page delete empty file %s", m_folder + oldest));
        std::string failure;
        return !remove(oldest, failure);
    }
    return readRecords(oldest, queue, "ReportRingBuffer::load_page") > 0;
}

// Removes the first page by name, which is the one load_page() read as long as new pages get later
// names. A lone empty page stays, since save() can still fill it.
bool ReportRingBuffer::delete_page()
{
    std::vector<std::string> pages = sortedPages();
    if (pages.empty()) {
        m_logger.information("ReportRingBuffer::delete_page() no log file FOUND");
        return true;
    }
    const std::string& oldest = pages.front();
    if (!isEmptyFile(oldest) || pages.size() > 1) {
        m_logger.information(
            Poco::format("ReportRingBuffer::delete_page() filelist before delete %s", Poco::cat(std::string(" "), pages.begin(), pages.end())));
        std::string failure;
        if (!remove(oldest, failure)) {
            m_logger.error(Poco::format("SettingsManager::loadreport delete error %s", failure));
            return false;
        }
    }
    return true;
}

// Reads up to maxPages pages, oldest first, removing each after its records are queued. The result
// is how many listed pages remain, or -1 when there was nothing to read or no date: with 5 pages
// and maxPages 2 it is 3. A page started here is not in the list, so it is neither read nor
// counted.
int32_t ReportRingBuffer::load(Queue& queue, int32_t maxPages)
{
    std::vector<std::string> pages = sortedPages();
    if (pages.empty()) {
        m_logger.error("ReportRingBuffer::load no log file FOUND");
        return -1;
    }
    std::string started;
    if (pages.size() == 1) {
        const std::string date = today(nullptr);
        if (date.empty()) {
            m_logger.error("can not get the time of day.");
            return -1;
        }
        const std::string& only = pages.front();
        if (only.compare(0, m_prefix.size() + date.size(), m_prefix + date) == 0 && isEmptyFile(only))
            return -1;
        started = startNewerPage(only, date);
        if (started.empty()) {
            m_logger.error("can not get the time of day.");
            return -1;
        }
    }
    int32_t allowance = maxPages;
    while (!pages.empty() && allowance > 0) {
        const std::string oldest = pages.front();
        if (!started.empty() && ::access((m_folder + started).c_str(), F_OK) != 0) {
            m_logger.error(Poco::format("ReportRingBuffer::load can not lock file %s", m_folder + oldest));
            // Uses up an attempt although no page was read; otherwise the loop might never end.
            --allowance;
            continue;
        }
        m_logger.information(Poco::format("SettingsManager::loadreport filename = %s", m_folder + oldest));
        readRecords(oldest, queue, "ReportRingBuffer::load");
        std::string failure;
        if (!remove(oldest, failure))
            return static_cast<int32_t>(pages.size());
        pages.erase(pages.begin());
        --allowance;
    }
    return static_cast<int32_t>(pages.size());
}

} // namespace VELTRA
