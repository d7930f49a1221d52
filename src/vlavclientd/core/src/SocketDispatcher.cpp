#include "vlavclientd/SocketDispatcher.h"

#include "vlavclientd/ClientCommandAccess.h"
#include "vlavclientd/CommandTask.h"
#include "vlavclientd/PeerCallLimits.h"
#include "vlavcommon/LogText.h"

#include <Poco/AutoPtr.h>
#include <Poco/Format.h>
#include <Poco/NObserver.h>
#include <Poco/Observer.h>

#include <algorithm>
#include <stdexcept>

using namespace VELTRA;

SocketDispatcher::SocketDispatcher(IHost* host, Poco::Timespan readTimeout)
    : m_host(host),
      m_pool(MinCommandTasks, PoolThreads, 60),
      m_taskManager(m_pool),
      m_slots(MaxCommandTasks, MaxCommandTasks),
      m_readTimeout(readTimeout),
      m_stop(PeerCallLimits().WithStopOf(host).stop),
      m_logger(Poco::Logger::get("AVClient.SocketDispatcher")),
      m_reader(
          readTimeout,
          [](const std::string& word, std::optional<uid_t> peer) -> std::optional<std::size_t> {
              const auto parsed = ParseCommandRequest(word);
              if (!parsed)
                  return std::nullopt;
              return PayloadLimit(parsed->command, peer);
          },
          [this](std::shared_ptr<Socket> socket, RequestReader::Result result) {
              requestRead(std::move(socket), std::move(result));
          })
{
    m_thread = std::thread([this] { runTask(); });
}

SocketDispatcher::~SocketDispatcher()
{
    // Requests being read are finished (or given up) and queued first.
    m_reader.Stop();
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
bool DropsPayload(VLAVCLIENTCOMMAND_ENUM command);
}

// The largest requests the front ends and plug-ins send as a user, which each bound must
// let through: a client configuration, update settings or a scan profile (a few hundred
// bytes; the exclusion lists make a profile some ten kilobytes), a task's job (its
// folders) or the GUI's JOBSTART (the paths chosen for a scan), all well below 1 MiB; one
// report line of a scan or of the mail and web-filter plug-ins (the path three times and
// the findings: at most some thirteen kilobytes) and the history page's DELETEREPORT (a
// path and an id); the quarantine and history pages' JOBTASKLIST, one file action per
// entry (a few hundred bytes, 4.6 KB with a path of the longest length: 465 KB for the
// hundred jobs a user may hold); a user id (GETREPORT, GETJOBREPORT) and a scan's counts
// (JOBDONE, TOTALFILECOUNT, SCANFILECOUNT). The management agent's words (HQSCONFIG,
// JOBTASKLIST of the server's jobs) and the daemon's own FULLREPORT come from root.
std::size_t SocketDispatcher::PayloadLimit(VLAVCLIENTCOMMAND_ENUM command, std::optional<uid_t> peer)
{
    if (peer && *peer == 0)
        return Socket::MaxMessageSize;
    if (DropsPayload(command) || ClientCommandAccess::RuleOf(command) == ClientCommandAccess::Rule::RootOnly)
        return DroppedPayloadLimit;
    switch (command) {
    case CMD_CONFIG:
    case CMD_SOACONFIG:
    case CMD_SODCONFIG:
    case CMD_SIGUPDATESETTING:
    case CMD_PGMUPDATESETTING:
    case CMD_JOBTASK:
    case CMD_JOBSTATUS:
    case CMD_JOBSTART:
        return SettingsPayloadLimit;
    case CMD_JOBTASKLIST:
    case CMD_REPORTLIST:
        return ListPayloadLimit;
    case CMD_REPORT:
    case CMD_DELETEREPORT:
        return ReportLinePayloadLimit;
    default: // a user id, a scan's counts, and the words only root may use
        return DroppedPayloadLimit;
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

SocketDispatcher::ParsedCommand SocketDispatcher::ParseCommand(std::string request)
{
    const std::size_t lineFeed = request.find('\n');
    const auto parsed = lineFeed == std::string::npos
                            ? std::nullopt
                            : ParseCommandRequest(std::string_view(request).substr(0, lineFeed + 1));
    if (!parsed)
        throw std::invalid_argument("no command word");
    ParsedCommand result{parsed->command, {}, PayloadKind(parsed->command)};
    if (!DropsPayload(parsed->command)) {
        // The payload keeps the request's own buffer: a list of a megabyte is not copied.
        request.erase(0, lineFeed + 1);
        result.payload = std::move(request);
    }
    return result;
}

namespace {
// The command word of a request as it may appear in a log line: only the text before the
// first line feed (the payload may carry scrambled credentials), bounded, since it comes
// from the peer (the log escapes its control characters).
std::string commandWordOf(const std::string& request)
{
    return LogText::Clip(request.substr(0, std::min(request.find('\n'), RequestReader::MaxWordBytes)), 64);
}

std::string userOf(const RequestReader::Result& result)
{
    return result.peer ? std::to_string(*result.peer) : std::string("unknown");
}
} // namespace

void SocketDispatcher::DispatchRequest(std::shared_ptr<Socket> socket)
{
    if (!socket)
        return;
    try {
        // A reply goes out within the same bound, so a client that never reads its reply
        // cannot hold a command task either; and the daemon's stop ends one under way, so
        // that a client reading it slowly but steadily cannot hold the stop.
        socket->SetSendTimeout(m_readTimeout);
        socket->SetAbortSignal(m_stop);
        m_reader.Add(std::move(socket));
    } catch (...) {
        m_logger.error("socket broke - rcv length = -1");
    }
}

void SocketDispatcher::requestRead(std::shared_ptr<Socket> socket, RequestReader::Result result)
{
    using Outcome = RequestReader::Outcome;
    // Taken first: a complete request's text is handed on.
    const std::string word = commandWordOf(result.request);
    try {
        switch (result.outcome) {
        case Outcome::Complete: {
            ParsedCommand parsed = ParseCommand(std::move(result.request));
            m_queue.enqueueNotification(new WorkNotification(socket, std::move(parsed.payload), parsed.command,
                                                             m_host, std::move(result.hold)),
                                        parsed.kind);
            return;
        }
        case Outcome::Broken:
            m_logger.error(Poco::format("socket broke - rcv length = %ld", result.length));
            return;
        case Outcome::TimedOut:
            m_logger.warning(Poco::format("request of user %s not complete within %ld ms, connection dropped",
                                          userOf(result), static_cast<long>(m_readTimeout.totalMilliseconds())));
            return;
        case Outcome::TooLarge:
            m_logger.warning(Poco::format("request %s of user %s refused: %s are over its limit", word, userOf(result),
                                          LogText::Size(result.announced)));
            return;
        case Outcome::TooMany:
            m_logger.warning(Poco::format("too many requests of user %s at once, connection dropped", userOf(result)));
            return;
        case Outcome::NotACommand:
            throw std::invalid_argument("no command word");
        }
    } catch (const Poco::Exception&) {
        m_logger.warning(Poco::format("Command %s could not be sent", word));
    } catch (...) {
        m_logger.warning(Poco::format("Command %s could bot be parsed", word));
    }
}

void SocketDispatcher::HandleTaskFinishedNotification(Poco::TaskFinishedNotification* notification)
{
    if (notification)
        notification->release();
    m_slots.set();
}

void SocketDispatcher::startTask(WorkNotification& work)
{
    // The task takes the payload over, and is kept for a start that is tried again: the
    // task manager takes one reference of it also when it cannot start it.
    Poco::AutoPtr<CommandTask> task(
        new CommandTask(work.socket, std::move(work.payload), work.command, work.host, work.hold));
    for (int attempt = 0;; ++attempt) {
        try {
            task->duplicate();
            m_taskManager.start(task.get());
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
