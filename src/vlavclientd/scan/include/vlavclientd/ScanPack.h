#pragma once
// The on-demand scan module (type id "SCOS").
// For now it only takes its notices (logged at information level); the module's work
// arrives with its own implementation, which replaces this file.
#include "vlavclientd/IClientModule.h"

#include <Poco/Logger.h>


class ScanPack : public IClientModule {
public:
    ScanPack();
    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;

private:
    IHost* m_host = nullptr;
    Poco::Logger& m_logger;
};

