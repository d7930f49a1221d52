#pragma once
// The program-update module (type id "PUPD").
// For now it only takes its notices (logged at information level); the module's work
// arrives with its own implementation, which replaces this file.
#include "vlavclientd/IClientModule.h"

#include <Poco/Logger.h>


class PgmUpdate : public IClientModule {
public:
    PgmUpdate();
    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;

private:
    IHost* m_host = nullptr;
    Poco::Logger& m_logger;
};

