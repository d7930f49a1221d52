#pragma once
// The connection module "HQSC" as the other modules see it in their tests: Connection()
// gives a wrapper over the session a test put in `session` (empty when there is none), and
// the last notice it received is kept.
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/IB2BModule.h"

#include "b2bconnect/HqsConnectWrapper.h"
#include "clientmodule/IClientModule.h"

#include <memory>

namespace AgentTest {

class FakeConnectionModule : public IClientModule, public B2B::IB2BModule {
public:
    static inline std::shared_ptr<VELTRA::HQSSrvConnection> session;
    static inline int lastReason = -1;

    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return B2B::ModuleId::HQSC; }
    void settings_changed(unsigned int, REASON_ENUM reason, void*) override { lastReason = reason; }
    bool sync_setting() override { return true; }
    bool update_setting(const B2B::ConfRespMsg&) override { return true; }
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override
    {
        return session ? std::make_shared<VELTRA::HqsConnectWrapper>(session) : nullptr;
    }
};

} // namespace AgentTest
