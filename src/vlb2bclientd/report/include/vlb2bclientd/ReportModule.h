#pragma once
// The module "RPRT": uploads the report pages that the client daemon writes on a managed
// machine. At each synchronisation of the connection module it reads the oldest page into
// the settings manager's report queue (the page reader of the report library, which first
// starts a newer page when the oldest is the only one, so the daemon writes there
// meanwhile), posts its reports as one ClientReportMsg and deletes the page once the
// server answered 200; page after page until "MaxConcurrentDetectionSync" (CB2B, default
// 100) reports went out. A refused post keeps the page, so its reports go out at the next
// synchronisation. A page none of whose records can be read is renamed out of the way
// ("unreadable-" in front), so it does not hold back the pages after it. The module has no
// thread of its own.
#include "vlb2bclientd/IB2BModule.h"

#include "clientmodule/IClientModule.h"
#include "clientmodule/ISettingsManager.h"
#include "vlavclientdb/ReportRingBuffer.h"

#include "linux_report.pb.h"

#include <Poco/Logger.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace B2B {

using ReportMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux::ReportMsg;

class ReportModule : public IClientModule, public IB2BModule {
public:
    static const std::string ReportPath; // "veltra/hqs/api/linux/report"
    static constexpr const char* PagePrefix = "report-";
    static constexpr unsigned int PageSize = 20000;
    static constexpr int DefaultMaxReports = 100;
    // A page none of whose records can be read is renamed with this in front.
    static constexpr const char* UnreadablePrefix = "unreadable-";

    // `folder` ends in "/"; empty: "/var/log/veltra/" below the installation root.
    explicit ReportModule(std::string folder = std::string());

    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    bool load_setting() override;

    bool sync_setting() override;
    bool update_setting(const ConfRespMsg&) override { return true; }
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }

    // Uploads the reports of one page: the number sent, 0 when there was nothing to send or
    // the module stops, -1 when the server did not take them.
    int SendReport(const std::shared_ptr<VELTRA::IConnectorWrapper>& connection);
    unsigned int get_cached_report_count();
    bool deletereport();

    // The message of one report; none when its report type is not one the schema knows
    // (such a report is left out rather than sent as a number the server sets aside).
    static std::optional<ReportMsg> ToMessage(VELTRA::ISettings& report);

private:
    // The oldest page's name; empty when there is none.
    std::string oldestPage();
    void setAsideUnreadable(const std::string& page);

    IHost* m_host = nullptr;
    std::shared_ptr<ISettingsManager> m_settingsManager;
    VELTRA::ReportRingBuffer m_pages;
    std::atomic<bool> m_stopping{false};
    Poco::Logger& m_logger;
};

} // namespace B2B
