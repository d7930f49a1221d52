#pragma once
// The client daemon's one store of settings groups (four-character ids, see ClientIds.h)
// and of the queues through which reports travel.
#include "vlavclientd/threadsafe_queue.h"
#include "vlavclientintf/ISettings.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

using ReportQueue_t = threadsafe_queue<std::shared_ptr<VELTRA::ISettings>>;

// Most reports a user's queue (on-access reports, reports of the GUI's jobs) holds.
inline constexpr std::size_t UserReportQueueLimit = 10000;

// Appends a report to a user's queue, first dropping the oldest while the queue holds
// `limit` or more and the writer has not been cancelled. With several writers at once the
// queue may pass the limit by their number for a moment.
inline void PushToUserQueue(ReportQueue_t& queue, std::shared_ptr<VELTRA::ISettings> report, std::size_t limit,
                            const std::function<bool()>& cancelled)
{
    std::shared_ptr<VELTRA::ISettings> dropped;
    while (queue.size() >= limit && !(cancelled && cancelled()))
        queue.try_pop(dropped);
    queue.push(std::move(report));
}

class ISettingsManager {
public:
    virtual ~ISettingsManager() = default;
    virtual void Init() = 0;
    virtual void Stop() = 0;
    virtual ReportQueue_t* ReportQueue() = 0;
    virtual ReportQueue_t* GuiReportQueue(int uid) = 0;
    virtual ReportQueue_t* GUIJobReportQueue(int uid) = 0;
    virtual bool LoadFromDisk() = 0;
    virtual bool TriggerDiskWrite() = 0;
    virtual std::shared_ptr<VELTRA::ISettings> Setting(unsigned int id) = 0;
    virtual void SaveModuleSetting(unsigned int id, std::shared_ptr<VELTRA::ISettings> setting) = 0;
    // Base64 of the stored group's text form; empty when nothing is stored.
    virtual std::string toString(unsigned int id) = 0;
    // Parses a Base64 settings text into the group, stores and returns it; empty when
    // the text is refused.
    virtual std::shared_ptr<VELTRA::ISettings> ParseMessage(unsigned int id, const std::string& text) = 0;
};
