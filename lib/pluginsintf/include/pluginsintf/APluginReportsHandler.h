#pragma once
// Turns one report line of a plug-in (sender name, TAB, a second field, TAB, the rest)
// into a report of the client daemon: a settings object over the report keys. A handler
// is made for each line and keeps no state, so lines may be handled on several threads.
#include "vlavclientintf/ISettings.h"

#include <Poco/Logger.h>

#include <memory>
#include <string>

namespace VELTRA {

class APluginReportsHandler {
public:
    APluginReportsHandler();
    // The report of the line's parts; an empty pointer when the line gives none.
    virtual std::shared_ptr<ISettings> fromReportStr(const std::string& sender, const std::string& field,
                                                     const std::string& rest) = 0;
    // The record as it is uploaded to the management server.
    virtual std::string toProtoSerRepRecord(const std::string& text) = 0;
    virtual ~APluginReportsHandler();

protected:
    Poco::Logger& m_logger;
};

} // namespace VELTRA
