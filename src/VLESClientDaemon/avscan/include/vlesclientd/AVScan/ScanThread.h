#pragma once
// One scan of one file event on the scan server: the verdict answers an open
// authorisation, and a detection is announced with Notification::AVScanInfected. An
// event already answered (by the deadline monitor) is not scanned.
#include "vlesclientd/EndpointSecurityClient/MessageWrapper.h"

#include <Poco/Logger.h>
#include <Poco/Task.h>
#include <Poco/Timespan.h>

#include <memory>
#include <string>

namespace Veltra {
namespace AVScan {

enum class ScanTaskType : int {
    Authentication = 0, // open authorisations
    Notification = 1,   // closes of modified files
};

class ScanThread : public Poco::Task {
public:
    // `stopSignal`: the queue's StopSignal descriptor, which ends the scan's request early.
    ScanThread(std::shared_ptr<EndpointSecurityClient::MessageWrapper> wrapper, std::string socketPath,
               const Poco::Timespan& timeout, int stopSignal = -1);
    void runTask() override;

private:
    void RememberClean(uint64_t generation, int descriptor);

    std::shared_ptr<EndpointSecurityClient::MessageWrapper> m_wrapper;
    Poco::Logger& m_logger;
    Poco::Timespan m_timeout;
    std::string m_socketPath;
    int m_stopSignal;
};

} // namespace AVScan
} // namespace Veltra
