/*
 * Gives modules what they share through their host or its settings: the server connection,
 * configured waits and the stop signal.
 */
#include "vlb2bclientd/IB2BModule.h"

#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"

#include <algorithm>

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

// The floor applies to the looked-up number: with a floor of 100, a configured 10 gives 100.
// Without the group `value` is returned as it is.
long ConfiguredMilliseconds(const std::shared_ptr<ISettingsManager>& settings, const std::string& key, long value,
                            long floor)
{
    if (const auto config = settings ? settings->Setting(GroupId::CB2B) : nullptr)
        return std::max(floor, static_cast<long>(config->getInt32(key, static_cast<int>(value))));
    return value;
}

// A null host also gets a signal of its own.
std::shared_ptr<VELTRA::AbortSignal> StopSignal(IHost* host)
{
    if (auto* agent = dynamic_cast<B2BHost*>(host))
        return agent->stopSignal();
    return std::make_shared<VELTRA::AbortSignal>();
}

} // namespace B2B
