#include "vlb2bclientd/IB2BModule.h"

#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"

namespace B2B {

std::shared_ptr<VELTRA::IConnectorWrapper> HqsConnection(IHost* host, Poco::Logger& logger)
{
    const auto module = host ? host->get_module_from_id(ModuleId::HQSC) : nullptr;
    auto* connector = dynamic_cast<IB2BModule*>(module.get());
    if (!connector) {
        logger.error("module MID_HQS_CONNECTOR not found: no connection to the management server");
        return {};
    }
    return connector->Connection();
}

std::shared_ptr<VELTRA::AbortSignal> StopSignal(IHost* host)
{
    if (auto* agent = dynamic_cast<B2BHost*>(host))
        return agent->stopSignal();
    return std::make_shared<VELTRA::AbortSignal>();
}

} // namespace B2B
