#pragma once
// The client daemon application: loads the configuration, prepares logging, writes its
// pid file (as root), registers the five daemon modules, lets the host create and
// initialise them, runs (as root) until a termination request and stops the host at the
// end; the pid file goes with the application.
#include "vlavclientd/AVHost.h"
#include "vlutil/PidFileHandler.h"

#include <Poco/Exception.h>
#include <Poco/Util/ServerApplication.h>

#include <memory>
#include <string>
#include <vector>

class AVClientSrv : public Poco::Util::ServerApplication {
public:
    AVClientSrv();
    ~AVClientSrv() override;

    // The framework exception that ended start-up or the run; null when none did. The
    // framework absorbs such exceptions itself, so the process entry asks here.
    const Poco::Exception* failure() const { return m_failure.get(); }

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    int main(const std::vector<std::string>& args) override;

private:
    void startUp(Poco::Util::Application& self);

    std::unique_ptr<PidFileHandler> m_pidFile;
    std::unique_ptr<AVHost> m_host;
    std::unique_ptr<Poco::Exception> m_failure;
};
