#include "vlavclientd/SocketDispatcher.h"

#include "vlavclientd/CommandTask.h"

#include <Poco/Format.h>
#include <Poco/NObserver.h>
#include <Poco/Observer.h>

#include <stdexcept>

using namespace VELTRA;

SocketDispatcher::SocketDispatcher(IHost* host, Poco::Timespan readTimeout)
    : m_host(host),
      m_pool(MinCommandTasks, PoolThreads, 60),
      m_taskManager(m_pool),
      m_slots(MaxCommandTasks, MaxCommandTasks),
      m_readTimeout(readTimeout),
      m_logger(Poco::Logger::get("AVClient.SocketDispatcher"))
{
    m_thread = std::thread([this] { runTask(); });
}

SocketDispatcher::~SocketDispatcher()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
    m_taskManager.joinAll();
    m_pool.joinAll();
}

void SocketDispatcher::cancel() { m_queue.enqueueNotification(new CancelNotification, CancelPriority); }

int SocketDispatcher::PayloadKind(VLAVCLIENTCOMMAND_ENUM command)
{
    switch (command) {
    case CMD_JOBTASK:
    case CMD_JOBSTART:
    case CMD_JOBDONE:
    case CMD_JOBSTATUS:
    case CMD_TOTALFILECOUNT:
    case CMD_SCANFILECOUNT:
    case CMD_JOBTASKLIST:
        return 1;
    case CMD_REPORT:
    case CMD_FULLREPORT:
    case CMD_DELETEREPORT:
    case CMD_REPORTLIST:
        return 2;
    default:
        return 0;
    }
}

namespace {

// Commands whose text after the line feed is dropped.
bool DropsPayload(VLAVCLIENTCOMMAND_ENUM command)
{
    switch (command) {
    case CMD_GETCONFIG:
    case CMD_GETSOACONFIG:
    case CMD_GETSODCONFIG:
    case CMD_GETTASK:
    case CMD_GETSIGUPDATESETTING:
    case CMD_GETPGMUPDATESETTING:
    case CMD_GETHQSCONFIG:
    case CMD_GETHQSSOACONFIG:
    case CMD_GETHQSTASK:
    case CMD_GETSTATUS:
    case CMD_SIGUPDATE:
    case CMD_SIGUPDATEHQS:
    case CMD_GETSIGUPDATESTATUS:
    case CMD_GETPGMUPDATESTATUS:
    case CMD_GETHQSSIGUPDATESETTING:
    case CMD_GETMODULEVERSION:
    case CMD_GETLOGLEVEL:
    case CMD_PGMUPDATE:
    case CMD_B2BPGMUPDATEDONE:
    case CMD_GETUNINSTALLURL:
        return true;
    default:
        return false;
    }
}

} // namespace

SocketDispatcher::ParsedCommand SocketDispatcher::ParseCommand(const std::string& request)
{
    const auto parsed = ParseCommandRequest(request);
    if (!parsed)
        throw std::invalid_argument("no command word");
    ParsedCommand result{parsed->command, parsed->payload, PayloadKind(parsed->command)};
    if (DropsPayload(parsed->command))
        result.payload.clear();
    return result;
}

namespace {
std::string commandWordOf(const std::string& request)
{
    return request.substr(0, request.find('\n'));
}
} // namespace

void SocketDispatcher::DispatchRequest(std::shared_ptr<Socket> socket)
{
    if (!socket)
        return;
    std::string request;
    try {
        // Bounded, so a client that sends nothing cannot hold the dispatch thread.
        socket->SetReceiveTimeout(m_readTimeout);
        const int length = socket->Read(request);
        if (length < 1) {
            m_logger.error(Poco::format("socket broke - rcv length = %d", length));
            return;
        }
        const ParsedCommand parsed = ParseCommand(request);
        m_queue.enqueueNotification(new WorkNotification(socket, parsed.payload, parsed.command, m_host),
                                    parsed.kind);
    } catch (const Poco::Exception&) {
        // Only the command word: the payload may carry (scrambled) credentials.
        m_logger.warning(Poco::format("Command %s could not be sent", commandWordOf(request)));
    } catch (...) {
        m_logger.warning(Poco::format("Command %s could bot be parsed", commandWordOf(request)));
    }
}

void SocketDispatcher::HandleTaskFinishedNotification(Poco::TaskFinishedNotification* notification)
{
    if (notification)
        notification->release();
    m_slots.set();
}

void SocketDispatcher::startTask(const WorkNotification& work)
{
    for (int attempt = 0;; ++attempt) {
        try {
            m_taskManager.start(new CommandTask(work.socket, work.payload, work.command, work.host));
            return;
        } catch (const Poco::NoThreadAvailableException&) {
            if (attempt >= StartRetries)
                throw;
        }
        Poco::Thread::sleep(StartRetryMilliseconds);
    }
}

void SocketDispatcher::runTask()
{
    static const std::string fn = "runTask";
    Poco::Observer<SocketDispatcher, Poco::TaskFinishedNotification> observer(
        *this, &SocketDispatcher::HandleTaskFinishedNotification);
    m_taskManager.addObserver(observer);
    for (;;) {
        Poco::Notification::Ptr notification(m_queue.waitDequeueNotification());
        if (!notification)
            break;
        if (auto* work = dynamic_cast<WorkNotification*>(notification.get())) {
            if (!work->socket) {
                m_logger.warning(Poco::format("%s invalid job/no socket, ignoring", fn));
                continue;
            }
            m_slots.wait();
            try {
                startTask(*work);
            } catch (const Poco::NoThreadAvailableException& e) {
                m_logger.error(Poco::format("%s no available threads: %s", fn, e.displayText()));
                m_slots.set();
            } catch (const Poco::Exception& e) {
                m_logger.error(Poco::format("%s POCO Exception: %s", fn, e.displayText()));
                m_slots.set();
            } catch (const std::exception& e) {
                m_logger.error(Poco::format("%s - std::exception %s", fn, std::string(e.what())));
                m_slots.set();
            } catch (...) {
                m_logger.error(Poco::format("%s unspecified exception caught!", fn));
                m_slots.set();
            }
        } else if (dynamic_cast<CancelNotification*>(notification.get())) {
            // Every running command task gives its slot back when it has finished.
            for (int i = 0; i < MaxCommandTasks; ++i)
                m_slots.wait();
            for (int i = 0; i < MaxCommandTasks; ++i)
                m_slots.set();
            break;
        } else {
            m_logger.error(Poco::format("%s No job casted, ignoring", fn));
        }
    }
    m_taskManager.removeObserver(observer);
}
