/*
 * Ends a file count by sending the daemon's command socket the job id, a line break and the total.
 */
#include "vlavclientd/AVFileCounter.h"

#include "vlavclientintf/VLAVClientConnector.h"

AVFileCounter::AVFileCounter(std::string commandSocketPath) : m_commandSocketPath(std::move(commandSocketPath)) {}

AVFileCounter::~AVFileCounter() = default;

void AVFileCounter::onDone(unsigned long long& total)
{
    VELTRA::VLAVClientConnector(m_commandSocketPath).SendTotalFileCount(m_jobId + "\n" + std::to_string(total));
}
