#pragma once
// The report pages: how every report of a managed machine reaches the management agent.
// The daemon appends each report (the Base64 of its settings text, then the byte 0x18)
// to the newest page of the current UTC day; the agent uploads the oldest page and
// deletes it once the server took it. Pages are named prefix + "YYYYMMDD" + "-" + a page
// number of at least four digits + ".lst" and lie directly in one folder; a page that
// holds the size limit or more takes no further record.
//
// Writer and reader are different processes sharing the folder without a lock: the
// writer appends only to the newest page of today, and a reader that finds a single page
// first starts a newer one, to which the writer's next append then goes. The object keeps
// no list of pages (every operation lists the folder afresh) and no lock: one thread
// uses it.
#include "vlavclientintf/ISettings.h"
#include "vlavcommon/threadsafe_queue.h"

#include <Poco/Logger.h>
#include <Poco/Timestamp.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VELTRA {

class ReportRingBuffer {
public:
    using Queue = threadsafe_queue<std::shared_ptr<ISettings>>;
    // The current time; may throw when the clock cannot be read.
    using Clock = std::function<Poco::Timestamp()>;

    static constexpr char RecordEnd = 0x18;

    // `folder` ends in "/" (names are appended to it directly).
    ReportRingBuffer(std::string folder, std::string prefix, uint32_t sizeLimit, Clock clock = {});

    // Appends one record to today's newest page, starting a new page when needed.
    bool save(const std::shared_ptr<ISettings>& report);
    // Queues every record of the oldest page; the page stays in place.
    bool load_page(Queue& queue);
    // Deletes the oldest page (a single empty page stays).
    bool delete_page();
    // Queues the records of up to `maxPages` of the oldest pages, deleting each after
    // reading it; the number of pages still listed, -1 when there was none.
    int32_t load(Queue& queue, int32_t maxPages);
    // Appends to `names` every entry of the folder whose name begins with `prefix`, in
    // directory order; the number appended.
    std::size_t search_file_in_path(const std::string& prefix, std::vector<std::string>& names);
    // Creates (empties) the page after `current` (today's first page when `current` is
    // empty or not a page name) and returns its name; empty when the clock failed.
    std::string create_next_file_in_path(const std::string& current);

    const std::string& folder() const { return m_folder; }

private:
    // Today's date as the pages name it; empty (logged with `failure`) on a clock failure.
    std::string today(const char* failure);
    // The newest page of the day; empty when there is none.
    std::string newestOf(const std::string& date);
    std::vector<std::string> sortedPages();
    // Reads the page's records into the queue; the number queued.
    std::size_t readRecords(const std::string& name, Queue& queue, const char* context);
    bool isEmptyFile(const std::string& name) const;
    uint64_t sizeOf(const std::string& name) const;
    bool remove(const std::string& name, std::string& failure) const;
    // Starts a newer page before a reader takes the only one: the next of today's, or
    // today's first when the only page is older. Empty on a clock failure.
    std::string startNewerPage(const std::string& only, const std::string& date);

    std::string m_folder;
    std::string m_prefix;
    std::string m_dateFormat;
    uint32_t m_sizeLimit;
    Clock m_clock;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
