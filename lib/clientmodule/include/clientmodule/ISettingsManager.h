#pragma once
// The one store of settings groups (four-character ids, see FourCharId.h) of a program
// built on the module framework, and of the queues through which reports travel.
#include "vlavcommon/threadsafe_queue.h"
#include "vlavclientintf/ISettings.h"

#include <memory>
#include <string>

using ReportQueue_t = threadsafe_queue<std::shared_ptr<VELTRA::ISettings>>;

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
