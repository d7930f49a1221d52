/*
 * Holds one process-wide flag for whether the scan server is lost, and logs only when it changes.
 * The first Failed warns and later ones stay silent until Answered clears the flag with a notice;
 * an answer while nothing is lost logs nothing.
 */
#include "vlesclientd/AVScan/ScanServerReach.h"

#include "vlavcommon/LogText.h"

namespace Veltra {
namespace AVScan {

const std::string ScanServerReach::StoppedText =
    "On-access protection stopped: the scan server does not answer; files are opened unscanned until it is back";
const std::string ScanServerReach::BackText = "On-access protection is back: the scan server answers again";

ScanServerReach& ScanServerReach::Instance()
{
    static ScanServerReach reach;
    return reach;
}

ScanServerReach::ScanServerReach() : m_logger(Poco::Logger::get("AVScan.ScanServer")) {}

void ScanServerReach::Answered()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_lost)
        return;
    m_lost = false;
    m_logger.notice(BackText);
}

void ScanServerReach::Failed(const std::string& socketPath, const std::string& why)
{
    // Held through the logging too, so that the warning and the notice appear in the order in
    // which the flag changed.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lost)
        return;
    m_lost = true;
    m_logger.warning(StoppedText + " (" + VELTRA::LogText::Clip(socketPath) + ": " + VELTRA::LogText::Clip(why) +
                     ")");
}

bool ScanServerReach::Lost() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lost;
}

} // namespace AVScan
} // namespace Veltra
