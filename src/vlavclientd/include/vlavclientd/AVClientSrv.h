#pragma once
// The client daemon application: loads the configuration, prepares logging, registers
// the five daemon modules, lets the host create and initialise them, runs (as root)
// until a termination request and stops the host at the end.
#include "vlavclientd/AVHost.h"

#include <Poco/Util/ServerApplication.h>

#include <memory>
#include <string>
#include <vector>

class AVClientSrv : public Poco::Util::ServerApplication {
public:
    ~AVClientSrv() override;

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    int main(const std::vector<std::string>& args) override;

private:
    std::unique_ptr<AVHost> m_host;
};
