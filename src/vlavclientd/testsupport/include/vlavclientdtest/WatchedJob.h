#pragma once
// A job of the daemon's shape that notes its counts at each change of its status, as a
// reader of the job (the relay, say) would see them at that moment.
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"

#include <string>
#include <vector>

namespace DaemonTest {

class WatchedJob : public VELTRA::CombinedSetting {
public:
    struct Seen {
        int status;
        unsigned long long scanned;
        unsigned long long infected;
    };

    WatchedJob()
        : CombinedSetting(std::vector<std::vector<std::string>>{VELTRA::JobSettingKeys, VELTRA::ScanProfileSettingKeys,
                                                                VELTRA::JobStatusSettingKeys})
    {
    }
    void setEnum(const std::string& key, const int& value) override
    {
        CombinedSetting::setEnum(key, value);
        if (key == "JobStatus")
            seen.push_back({value, getUInt64("ScannedFileCount", 0), getUInt64("InfectedFileCount", 0)});
    }

    std::vector<Seen> seen;
};

} // namespace DaemonTest
