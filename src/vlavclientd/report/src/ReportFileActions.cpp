#include "vlavclientd/ReportFileActions.h"

#include <Poco/Logger.h>

namespace {
void Refuse(const char* action)
{
    Poco::Logger::get("AVClient.FileOperation").error(std::string(action) + ": file actions are not available");
}
} // namespace

bool NoReportFileActions::execCureFile(const std::map<std::string, std::string>&, std::string&, const std::string&,
                                       const std::string&)
{
    Refuse("execCureFile");
    return false;
}

bool NoReportFileActions::execDeleteFile(const std::string&)
{
    Refuse("execDeleteFile");
    return false;
}

bool NoReportFileActions::execMoveToQuarantine(std::string&, const std::string&, const std::string&)
{
    Refuse("execMoveToQuarantine");
    return false;
}

std::shared_ptr<IReportFileActions> DaemonReportFileActions() { return std::make_shared<NoReportFileActions>(); }
