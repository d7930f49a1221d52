#pragma once
// A scan task that writes down every callback, in order, with the state the task was
// in; tests compare the list with what a subclass would have been told.
#include "vlavscan/ScanTask.h"

#include <Poco/AutoPtr.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ScanTest {

class RecordingScanTask : public VELTRA::ScanTask {
public:
    using VELTRA::ScanTask::ScanTask;

    // Each entry: the callback's word, then its arguments, joined by "|". Announcements
    // inside a run's path walk carry the word "path-" in front ("path-start").
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Waits (bounded) for an event whose text is exactly `event`.
    bool waitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const auto& e : m_events)
                if (e == event)
                    return true;
            return false;
        });
    }
    // Called after an event is recorded, on the task's thread.
    std::function<void(const std::string& event)> onEvent;

    void OnCancel() override { record("cancel"); }
    void OnScanFileStart(const std::string& path) override { record("file-start|" + path); }
    void OnFileClean(const std::string& path, const std::string& result) override
    {
        record("clean|" + path + "|" + result);
    }
    void OnVirusFound(const std::string& path, const std::string& result) override
    {
        record("virus|" + path + "|" + result);
    }
    void OnScanFileDone(const std::string& text) override { record("file-done|" + text); }
    void OnScanError(const std::string& path, const std::string& text) override
    {
        record("error|" + path + "|" + text);
    }
    void OnScanJobStart() override { record(std::string(inRun() && inPathWalk() ? "path-" : "") + "start"); }
    void OnScanJobDone() override { record(std::string(inRun() && inPathWalk() ? "path-" : "") + "done"); }

private:
    ~RecordingScanTask() override = default;

    void record(const std::string& event)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
        if (onEvent)
            onEvent(event);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

} // namespace ScanTest
