#include "vlesclientd/AVScan/ScanThread.h"

#include "vlesclientd/AVScan/Scan.h"
#include "vlesclientd/EndpointSecurityClient/WrittenFileVerdicts.h"
#include "endpointsecurity/FileState.h"
#include "vlesclientd/Notification/AVScanInfected.h"

#include "vlavcommon/LogText.h"
#include "vlutil/FileDescriptor.h"

#include <Poco/NotificationCenter.h>

namespace Veltra {
namespace AVScan {

namespace {

// Looked up once: a task runs for every open, and the lookup takes a process-wide lock.
Poco::Logger& Log()
{
    static Poco::Logger& logger = Poco::Logger::get("AVScan.ScanThread");
    return logger;
}

namespace ESClient = EndpointSecurityClient;

} // namespace

ScanThread::ScanThread(std::shared_ptr<EndpointSecurityClient::MessageWrapper> wrapper, std::string socketPath,
                       const Poco::Timespan& timeout, int stopSignal)
    : Poco::Task("Zizadedud Scan Task")
    , m_wrapper(std::move(wrapper))
    , m_logger(Log())
    , m_timeout(timeout)
    , m_socketPath(std::move(socketPath))
    , m_stopSignal(stopSignal)
{
}

void ScanThread::runTask()
{
    if (!m_wrapper) {
        m_logger.error("Message Nullpointer");
        return;
    }
    // Answered meanwhile, by the deadline: the answer cannot change any more.
    if (m_wrapper->IsAuthorized())
        return;
    const std::string name = m_wrapper->FileName();
    if (name.empty()) {
        m_wrapper->AllowOpen(true, false);
        m_logger.error("Message did not contain a suitable file path for scanning");
        return;
    }
    auto& verdicts = ESClient::WrittenFileVerdicts::Instance();
    const struct stat state = m_wrapper->FileStat();
    // A file read back at once after it was written is opened while its close is scanned
    // (or closed while an open of it is): the second scan of the same state waits for the
    // first one's verdict instead. The state is looked up after the claim too, whether it
    // waited or not: on a busy machine the task of an event queued while the other scan
    // ran may begin only once that scan has ended and left its verdict.
    const auto answeredByVerdict = [&] {
        if (!verdicts.IsClean(state))
            return false;
        m_wrapper->AllowOpen(true, true);
        return true;
    };
    if (answeredByVerdict())
        return;
    const auto claim = verdicts.ClaimScan(state, std::chrono::milliseconds(m_timeout.totalMilliseconds()));
    if (answeredByVerdict())
        return;
    // A cache clear while the scan runs (new signatures) keeps its verdict from being kept.
    const uint64_t generation = ESClient::WrittenFileVerdicts::Instance().Generation();
    // The server is handed the file the event saw: it scans what is being opened (or was
    // written), not what the path may name by now, and its own open of the path (which
    // would wait for this daemon's readers) is saved.
    const Veltra::FileDescriptor file(m_wrapper->DuplicateFile());
    const std::string answer = Scan(m_socketPath, m_timeout, m_stopSignal).ScanFile(name, file.get());
    const unsigned bits = Scan::ParseResult(answer);
    try {
        const bool allow = Scan::Has(bits, Scan::FileAction::Allow);
        const bool cache = Scan::Has(bits, Scan::FileAction::Cache);
        m_wrapper->AllowOpen(allow, cache);
        // A file state found clean is not scanned again: not at the next open of a file
        // scanned after it was written, nor after its close when an open scanned it first.
        if (allow && cache)
            RememberClean(generation, file.get());
        if (Scan::Has(bits, Scan::FileAction::Report))
            Poco::NotificationCenter::defaultCenter().postNotification(
                new Notification::AVScanInfected(name, answer, m_wrapper->UserID()));
    } catch (const Poco::Exception& e) {
        m_logger.error("Error while scanning file %s: %s", VELTRA::LogText::Clip(name), e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Error while scanning file %s with %s", VELTRA::LogText::Clip(name), std::string(e.what()));
    }
    // The event goes with the task, not when the task manager lets go of it.
    m_wrapper.reset();
}

void ScanThread::RememberClean(uint64_t generation, int descriptor)
{
    auto message = m_wrapper->Message();
    if (!message)
        return;
    // The file system of the file scanned, asked through its descriptor: no path lookup,
    // and no other file that the path may name by now.
    const bool fineGrained = descriptor >= 0 ? VELTRA::ESPort::FineGrainedChangeTimesOf(descriptor)
                                             : VELTRA::ESPort::FineGrainedChangeTimes(m_wrapper->FileName());
    ESClient::WrittenFileVerdicts::Instance().RememberClean(m_wrapper->FileStat(), message->Time(), fineGrained,
                                                            generation);
}

} // namespace AVScan
} // namespace Veltra
