#pragma once
// The on-access protection module (type id "SCOA"); it reports itself installed.
// For now it only takes its notices (logged at information level); the module's work
// arrives with its own implementation, which replaces this file.
#include "vlavclientd/IClientModule.h"

#include <Poco/Logger.h>

namespace VELTRA::RealTimeProtection {
class SubSystem : public IClientModule {
public:
    SubSystem();
    void init(IHost* host) override;
    void stop() override;
    unsigned int get_type_id() override;
    void settings_changed(unsigned int from, REASON_ENUM reason, void* data) override;

private:
    IHost* m_host = nullptr;
    Poco::Logger& m_logger;
};
} // namespace VELTRA::RealTimeProtection
