/*
 * Plays the platform's side of the client interface in memory, so that code using a client can be
 * driven without the kernel. A made message goes through the port's Deliver, which numbers it, to
 * the newest client not deleted, whose own Deliver drops it, answers it itself or calls the
 * handler. The handler's answers come back through Respond or ReleaseClosedFile and are collected
 * by Record, where Answers, AnswerFor and WaitForAnswers find them. The port mutex may be held
 * while a client's mutex is taken (CurrentClient, LiveClients), so client code must let go of its
 * own mutex before it calls the port.
 */
#include "endpointsecurity/StandInPort.h"

#include <algorithm>

namespace VELTRA {
namespace ESPort {

namespace {

// Fills in the path and the mode; the other stat fields keep what FileInfo starts with, so nothing
// here may rely on a size or an inode.
FileInfo MakeFile(const std::string& path, mode_t mode)
{
    FileInfo file;
    file.path = path;
    file.stat.st_mode = mode;
    return file;
}

} // namespace

// ----- messages -----------------------------------------------------------------------

ProcessInfo StandInPort::MakeProcess(int32_t pid, uint32_t uid, const std::string& executable)
{
    // The one uid fills all five id positions of the token and the last two arguments are fixed at
    // 1, so processes made here differ by pid, uid and executable path alone.
    ProcessInfo process;
    process.auditToken = MakeAuditToken(pid, uid, uid, uid, uid, uid, 1, 1);
    process.ppid = 1;
    process.originalPpid = 1;
    process.groupId = pid;
    process.sessionId = pid;
    process.executable = MakeFile(executable, S_IFREG | 0755);
    return process;
}

// Common base of the message makers below. It sets no id: Deliver gives one to a message whose id
// is still 0, and an undelivered message with id 0 is answered NotFound by Respond.
PlatformMessage StandInPort::WithEventType(uint32_t eventType, const ProcessInfo& process)
{
    PlatformMessage message;
    // Deliver gives sequence numbers only to versions above 1, so a test of version 1 behaviour
    // has to lower this.
    message.version = 2;
    message.time = {1700000000, 0};
    message.machTime = Now();
    // The ull suffix makes the product 64 bits wide, as 60000000000 does not fit in 32. With the
    // clock set to 5 the deadline is 60000000005, which is 60 seconds when a tick is a nanosecond.
    message.deadline = message.machTime + 60ull * 1000 * 1000 * 1000;
    message.process = process;
    message.eventType = eventType;
    // AuthOpen is the one type that waits for an answer; Respond refuses the others with
    // EventType.
    message.actionType = eventType == EventType::AuthOpen ? ActionType::Auth : ActionType::Notify;
    return message;
}

PlatformMessage StandInPort::AuthOpen(const std::string& path, const ProcessInfo& process, mode_t mode)
{
    PlatformMessage message = WithEventType(EventType::AuthOpen, process);
    message.event.open.file = MakeFile(path, mode);
    // Respond compares a flags answer with this value, so an answer without the Read bit counts as
    // a denial.
    message.event.open.fflag = OpenFlag::Read;
    return message;
}

PlatformMessage StandInPort::NotifyClose(const std::string& path, const ProcessInfo& process, bool modified, mode_t mode)
{
    // The path lies in event.close and not in event.open: ReleaseClosedFile reads it from there,
    // while the client's Deliver sees an empty path for such a message.
    PlatformMessage message = WithEventType(EventType::NotifyClose, process);
    message.event.close.target = MakeFile(path, mode);
    message.event.close.modified = modified;
    return message;
}

PlatformMessage StandInPort::NotifyOpen(const std::string& path, const ProcessInfo& process)
{
    PlatformMessage message = WithEventType(EventType::NotifyOpen, process);
    message.event.open.file = MakeFile(path, S_IFREG | 0644);
    message.event.open.fflag = OpenFlag::Read;
    return message;
}

PlatformMessage StandInPort::NotifyWrite(const std::string& path, const ProcessInfo& process)
{
    PlatformMessage message = WithEventType(EventType::NotifyWrite, process);
    message.event.write.target = MakeFile(path, S_IFREG | 0644);
    return message;
}

// ----- port ---------------------------------------------------------------------------

uint32_t StandInPort::NewClient(MessageHandler handler, std::shared_ptr<IClient>& client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty handler is refused before the configured result is looked at. On either refusal the
    // caller's `client` is left as it was and nothing is counted.
    if (!handler)
        return NewClientResult::InvalidArgument;
    if (m_newClientResult != NewClientResult::Success)
        return m_newClientResult;
    // Client and port refer to each other weakly, so neither keeps the other alive. The port
    // itself must be owned by a shared_ptr: otherwise weak_from_this gives an empty pointer, and
    // the client would record no answers and see default switches.
    auto created = std::make_shared<StandInClient>(weak_from_this(), std::move(handler));
    // Entries stay after their client is gone; the readers of this list skip expired ones.
    m_clients.push_back(created);
    ++m_clientsCreated;
    client = created;
    return NewClientResult::Success;
}

// Takes no lock, because MachAbsoluteTime, AdvanceMachTime and Record call it while they hold
// m_mutex, which is not recursive.
uint64_t StandInPort::Now()
{
    return m_machTime ? *m_machTime : MonotonicNanoseconds();
}

uint64_t StandInPort::MachAbsoluteTime()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Now();
}

MachTimebase StandInPort::Timebase()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timebase;
}

void StandInPort::SetNewClientResult(uint32_t result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newClientResult = result;
}

void StandInPort::SetSubscribeFails(bool fails)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.subscribeFails = fails;
}

// The hook runs inside the client's Subscribe, on the caller's thread and with no lock held, so it
// may itself call the port or the client, for example to delete the client at that moment.
void StandInPort::SetBeforeSubscribe(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.beforeSubscribe = std::move(hook);
}

void StandInPort::SetMuteFails(bool fails)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.muteFails = fails;
}

void StandInPort::SetClearCacheResult(uint32_t result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.clearCacheResult = result;
}

// An empty optional gives the decision back to the client; a value replaces the result of each
// Respond from then on.
void StandInPort::SetRespondResult(std::optional<uint32_t> result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.respondResult = result;
}

// Returns a copy, so the caller can use the values, and run the hook, after the lock is released.
StandInPort::Switches StandInPort::CurrentSwitches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switches;
}

void StandInPort::SetMachTime(uint64_t machTime)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_machTime = machTime;
}

// Stops a running clock as well: the sum is stored as a fixed time. Set to 1000 and advanced by
// 500, the clock stays at 1500 until it is set or advanced again.
void StandInPort::AdvanceMachTime(uint64_t delta)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_machTime = Now() + delta;
}

void StandInPort::SetTimebase(MachTimebase timebase)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timebase = timebase;
}

std::shared_ptr<StandInClient> StandInPort::CurrentClient() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Searched from the back, so that a client made after another one was deleted, or beside it,
    // receives the messages.
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it) {
        auto client = it->lock();
        // Deleted takes the client's mutex while the port's is held. This fixes the lock order for
        // both classes: port first, then client.
        if (client && !client->Deleted())
            return client;
    }
    return nullptr;
}

// Counts every successful NewClient, also for clients deleted since; LiveClients leaves those out.
size_t StandInPort::ClientsCreated() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientsCreated;
}

size_t StandInPort::LiveClients() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::count_if(m_clients.begin(), m_clients.end(), [](const std::weak_ptr<StandInClient>& weak) {
        auto client = weak.lock();
        return client && !client->Deleted();
    });
}

StandInPort::Delivery StandInPort::Deliver(PlatformMessage message)
{
    // CurrentClient locks m_mutex itself, so it has to be called before the block below. The
    // shared pointer it returns keeps the client alive through the delivery.
    auto client = CurrentClient();
    if (!client)
        return Delivery::NoClient;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An id set by the caller is kept, which lets a test deliver the same id twice. With
        // m_nextId at 4, a message without an id gets 5, and 5 as its sequence number too.
        if (message.id == 0)
            message.id = ++m_nextId;
        if (message.seqNum == 0 && message.version > 1)
            message.seqNum = message.id;
        m_lastId = message.id;
    }
    // Called after the lock is released: the handler may answer at once, and Record then needs
    // m_mutex.
    return client->Deliver(message);
}

uint64_t StandInPort::LastMessageId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastId;
}

// Stamps the stored copy with the port's clock, so the caller's answer has no time of its own.
// Refused answers are stored as well. Waiters are notified after unlocking and can take the mutex
// at once.
void StandInPort::Record(const Answer& answer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(answer);
        m_answers.back().machTime = Now();
    }
    m_answered.notify_all();
}

std::vector<StandInPort::Answer> StandInPort::Answers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answers;
}

// Skips refused answers. If message 7 is first answered with Success and then again with
// DuplicateResponse, the first answer is returned.
std::optional<StandInPort::Answer> StandInPort::AnswerFor(uint64_t messageId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Answer& answer : m_answers)
        if (answer.messageId == messageId && answer.result == RespondResult::Success)
            return answer;
    return std::nullopt;
}

bool StandInPort::WaitForAnswers(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts every recorded answer, refused ones and those given by the system included. The
    // predicate is tested before waiting, so answers recorded earlier count and a count of 0
    // returns true at once.
    return m_answered.wait_for(lock, timeout, [&] { return m_answers.size() >= count; });
}

size_t StandInPort::OpenAuthorisations() const
{
    // The shared pointers keep the clients alive once the port's lock is released; each client is
    // then locked on its own. A deleted client adds 0, as Delete empties m_open.
    std::vector<std::shared_ptr<StandInClient>> clients;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& weak : m_clients)
            if (auto client = weak.lock())
                clients.push_back(client);
    }
    size_t open = 0;
    for (const auto& client : clients) {
        std::lock_guard<std::mutex> lock(client->m_mutex);
        open += client->m_open.size();
    }
    return open;
}

size_t StandInPort::CopiesMade() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_copiesMade;
}

// Equals CopiesMade once each counted copy has gone back through FreeMessage while the port was
// alive.
size_t StandInPort::CopiesFreed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_copiesFreed;
}

// ----- client -------------------------------------------------------------------------

StandInClient::StandInClient(std::weak_ptr<StandInPort> port, MessageHandler handler)
    : m_port(std::move(port)), m_handler(std::move(handler))
{
}

bool StandInClient::Deleted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted;
}

std::set<uint32_t> StandInClient::SubscribedTypes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subscribed;
}

std::set<std::string> StandInClient::MutedPrefixes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mutes.Prefixes();
}

std::set<std::string> StandInClient::MutedLiterals() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mutes.Literals();
}

// One entry for each path, whether the remembered answer allows or denies.
size_t StandInClient::CachedAnswers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cache.size();
}

size_t StandInClient::CacheClears() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cacheClears;
}

// Locks the port, so it must be called without the client's mutex: the port locks in the opposite
// order in CurrentClient and the two threads could block each other. Without a port the default
// switches apply.
StandInPort::Switches StandInClient::CurrentSwitches() const
{
    auto port = m_port.lock();
    return port ? port->CurrentSwitches() : StandInPort::Switches{};
}

uint32_t StandInClient::Subscribe(const std::vector<uint32_t>& eventTypes)
{
    // Switches and hook come before the lock. What the hook changes in the client, a deletion for
    // instance, is therefore seen by the checks below, while a switch it sets counts only from the
    // next call.
    const StandInPort::Switches switches = CurrentSwitches();
    if (switches.beforeSubscribe)
        switches.beforeSubscribe();
    if (switches.subscribeFails)
        return ReturnCode::Error;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    // All types are checked before one is inserted, so a list with a single bad type leaves the
    // subscriptions unchanged.
    for (uint32_t type : eventTypes)
        if (type >= EventType::Count)
            return ReturnCode::Error;
    m_subscribed.insert(eventTypes.begin(), eventTypes.end());
    return ReturnCode::Success;
}

uint32_t StandInClient::Unsubscribe(const std::vector<uint32_t>& eventTypes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    // A type that was not subscribed is passed over and the call still succeeds.
    for (uint32_t type : eventTypes)
        m_subscribed.erase(type);
    return ReturnCode::Success;
}

uint32_t StandInClient::UnsubscribeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    m_subscribed.clear();
    return ReturnCode::Success;
}

uint32_t StandInClient::Subscriptions(std::vector<uint32_t>& eventTypes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    // The set is ordered, so the types come out ascending whatever the order of subscribing. On
    // failure the caller's vector is not touched.
    eventTypes.assign(m_subscribed.begin(), m_subscribed.end());
    return ReturnCode::Success;
}

uint32_t StandInClient::MuteProcess(const AuditToken& token)
{
    // Read before m_mutex is taken, for the lock order described at CurrentSwitches; the path
    // mutes below do the same.
    if (CurrentSwitches().muteFails)
        return ReturnCode::Error;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted ? ReturnCode::Error : m_mutes.MuteProcess(token);
}

uint32_t StandInClient::UnmuteProcess(const AuditToken& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted ? ReturnCode::Error : m_mutes.UnmuteProcess(token);
}

uint32_t StandInClient::MutedProcesses(std::vector<AuditToken>& tokens)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    tokens = m_mutes.Processes();
    return ReturnCode::Success;
}

uint32_t StandInClient::MutePathPrefix(const std::string& path)
{
    if (CurrentSwitches().muteFails)
        return ReturnCode::Error;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted ? ReturnCode::Error : m_mutes.MutePathPrefix(path);
}

uint32_t StandInClient::MutePathLiteral(const std::string& path)
{
    if (CurrentSwitches().muteFails)
        return ReturnCode::Error;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted ? ReturnCode::Error : m_mutes.MutePathLiteral(path);
}

uint32_t StandInClient::UnmuteAllPaths()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_deleted)
        return ReturnCode::Error;
    m_mutes.UnmuteAllPaths();
    return ReturnCode::Success;
}

uint32_t StandInClient::ClearCache()
{
    const uint32_t result = CurrentSwitches().clearCacheResult;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts attempts, so a clear that is made to fail is counted too, though the remembered
    // answers then stay.
    ++m_cacheClears;
    if (result == ClearCacheResult::Success)
        m_cache.clear();
    return result;
}

uint32_t StandInClient::RespondAuthResult(const PlatformMessage& message, uint32_t authResult, bool cache)
{
    return Respond(message, false, authResult, 0, cache);
}

uint32_t StandInClient::RespondFlagsResult(const PlatformMessage& message, uint32_t authorizedFlags, bool cache)
{
    // The Allow is only a filler for the record: with flagsForm set, the flags alone decide
    // whether the open is allowed.
    return Respond(message, true, AuthResult::Allow, authorizedFlags, cache);
}

// Both answer forms end here. The open message is settled under the client's lock, then the
// attempt is recorded with the port whatever its result, so tests can also see refused answers.
uint32_t StandInClient::Respond(const PlatformMessage& message, bool flagsForm, uint32_t authResult, uint32_t flags,
                                bool cache)
{
    StandInPort::Answer answer;
    answer.messageId = message.id;
    answer.flagsForm = flagsForm;
    answer.authResult = authResult;
    answer.flags = flags;
    answer.cache = cache;
    // Every flag the opener asked for must be authorised.
    const uint32_t requested = message.event.open.fflag;
    // A request for 0x3 answered with flags 0x1 leaves 0x1, not 0x3, and is denied; answered with
    // 0x7fffffff it is allowed. A request of 0 is allowed by any flags.
    answer.allowed = flagsForm ? (flags & requested) == requested : authResult == AuthResult::Allow;
    if (message.event.open.file)
        answer.path = message.event.open.file->path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The order of the tests decides the code returned. m_answered must be asked before
        // m_open: an answered id has left m_open, so the other way round a second answer would
        // give NotFound instead of DuplicateResponse.
        if (m_deleted || message.id == 0)
            answer.result = RespondResult::NotFound;
        else if (message.actionType != ActionType::Auth)
            answer.result = RespondResult::EventType;
        else if (m_answered.count(message.id))
            answer.result = RespondResult::DuplicateResponse;
        else if (!m_open.count(message.id))
            answer.result = RespondResult::NotFound;
        else {
            // Both sets change under one lock, so of two threads answering the same message only
            // one gets this far.
            m_open.erase(message.id);
            m_answered.insert(message.id);
            // Denials are remembered as well as allows. The path is the key Deliver looks up, so
            // an answer without one cannot be remembered.
            if (cache && !answer.path.empty())
                m_cache[answer.path] = answer.allowed;
        }
    }
    // Changes only what is reported. An open message has already moved to m_answered and may be in
    // the cache, so repeating the answer after the switch is reset gives DuplicateResponse.
    if (auto forced = CurrentSwitches().respondResult)
        answer.result = *forced;
    if (auto port = m_port.lock())
        port->Record(answer);
    return answer.result;
}

// Settles a close notification. Such a message never enters m_open; m_answered alone shows whether
// it was released before. With rememberAllowed false, an older remembered answer for the path
// stays in place.
uint32_t StandInClient::ReleaseClosedFile(const PlatformMessage& message, bool rememberAllowed)
{
    StandInPort::Answer answer;
    answer.messageId = message.id;
    answer.cache = rememberAllowed;
    answer.allowed = true;
    if (message.event.close.target)
        answer.path = message.event.close.target->path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The insert in the third test both checks and marks the id, so it must come after the
        // tests of id and type: a wrongly typed message would otherwise be marked as released.
        if (m_deleted || message.id == 0)
            answer.result = RespondResult::NotFound;
        else if (message.actionType != ActionType::Notify || message.eventType != EventType::NotifyClose)
            answer.result = RespondResult::EventType;
        else if (!m_answered.insert(message.id).second)
            answer.result = RespondResult::NotFound; // released already
        else if (rememberAllowed && !answer.path.empty())
            m_cache[answer.path] = true;
    }
    if (auto port = m_port.lock())
        port->Record(answer);
    return answer.result;
}

uint32_t StandInClient::Delete()
{
    // Waits for a delivery that runs on another thread; from inside a delivery the
    // recursive lock lets the running one finish on its own.
    std::lock_guard<std::recursive_mutex> delivering(m_delivering);
    // The open messages are moved out under the lock and recorded after it, as Record locks the
    // port.
    std::map<uint64_t, std::string> open;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_deleted)
            return ReturnCode::Error;
        // From here on Respond gives NotFound and Deliver gives NoClient, so no message can join
        // m_open after the swap.
        m_deleted = true;
        open.swap(m_open);
        for (const auto& entry : open)
            m_answered.insert(entry.first);
    }
    // The system allows what its deleted client left open.
    if (auto port = m_port.lock()) {
        for (const auto& entry : open) {
            StandInPort::Answer answer;
            answer.messageId = entry.first;
            answer.path = entry.second;
            answer.allowed = true;
            // Tells these answers from the handler's own. One is recorded for each open message,
            // in ascending order of id.
            answer.atDeletion = true;
            port->Record(answer);
        }
    }
    return ReturnCode::Success;
}

// The caller owns the copy and must hand it to FreeMessage, which deletes it and counts it.
// Without a port the copy is still made, but not counted.
PlatformMessage* StandInClient::CopyMessage(const PlatformMessage& message)
{
    if (auto port = m_port.lock()) {
        std::lock_guard<std::mutex> lock(port->m_mutex);
        ++port->m_copiesMade;
    }
    return new PlatformMessage(message);
}

void StandInClient::FreeMessage(PlatformMessage* message)
{
    // Null is accepted and not counted as a freed copy.
    if (!message)
        return;
    if (auto port = m_port.lock()) {
        std::lock_guard<std::mutex> lock(port->m_mutex);
        ++port->m_copiesFreed;
    }
    delete message;
}

StandInPort::Delivery StandInClient::Deliver(const PlatformMessage& message)
{
    // Held until the handler returns: deliveries to one client run one at a time, and a Delete on
    // another thread waits for them. The mutex is recursive so that the handler can call Delete
    // itself.
    std::lock_guard<std::recursive_mutex> delivering(m_delivering);
    const bool auth = message.actionType == ActionType::Auth;
    const std::string path = message.event.open.file ? message.event.open.file->path : std::string();
    bool muted = false;
    std::optional<bool> cached;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_deleted)
            return StandInPort::Delivery::NoClient;
        if (!m_subscribed.count(message.eventType))
            return StandInPort::Delivery::NotSubscribed;
        // A message without a process cannot be muted.
        muted = message.process && m_mutes.Covers(*message.process);
        if (!muted && message.eventType == EventType::AuthOpen) {
            auto it = m_cache.find(path);
            if (it != m_cache.end())
                cached = it->second;
        }
        // Entered before the handler runs, because the handler may answer before it returns and
        // Respond looks for the id here.
        if (auth && !muted && !cached)
            m_open[message.id] = path;
    }
    // A muted notification ends here without a record; only authorisations get an answer.
    if (muted || cached) {
        // The system answers these itself: a muted process is let through, a
        // remembered answer is given again.
        if (auth) {
            StandInPort::Answer answer;
            answer.messageId = message.id;
            answer.path = path;
            // A muted message is never looked up, so `cached` is empty then and must not be read;
            // the || stops before it. A remembered denial gives false here.
            answer.allowed = muted || *cached;
            answer.fromCache = true;
            if (auto port = m_port.lock())
                port->Record(answer);
        }
        return muted ? StandInPort::Delivery::Muted : StandInPort::Delivery::Cached;
    }
    // Runs without m_mutex, so the handler may answer, mute or unsubscribe. The message belongs to
    // the caller of Deliver; a handler that answers later has to keep a CopyMessage of it.
    m_handler(shared_from_this(), &message);
    return StandInPort::Delivery::Delivered;
}

} // namespace ESPort
} // namespace VELTRA
