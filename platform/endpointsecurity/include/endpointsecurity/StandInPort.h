#pragma once
// A file-event interface that tests drive without root: the test creates messages,
// delivers them to the client the code under test created, and reads back every answer
// with its time. It behaves like the system where the daemon relies on it: no delivery
// before a subscription or after deletion, none from muted processes, remembered
// answers given again without a delivery until the cache is cleared, one answer per
// authorisation. Each operation can be made to fail.
#include "endpointsecurity/EndpointSecurityPort.h"
#include "endpointsecurity/MuteList.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VELTRA {
namespace ESPort {

class StandInClient;

class StandInPort : public IPort, public std::enable_shared_from_this<StandInPort> {
public:
    struct Answer {
        uint64_t messageId = 0;
        std::string path;       // the file of the message answered
        bool flagsForm = false; // answered with an authorised-flags word
        uint32_t authResult = AuthResult::Allow;
        uint32_t flags = 0;
        bool cache = false;
        bool allowed = false;   // what the opener gets
        bool fromCache = false; // answered by a remembered answer, not by the client's code
        bool atDeletion = false;
        uint64_t machTime = 0;  // the stand-in clock when the answer came
        uint32_t result = RespondResult::Success;
    };

    enum class Delivery { Delivered, NoClient, NotSubscribed, Muted, Cached };

    // Message builders (an id is given at delivery when it is 0).
    static ProcessInfo MakeProcess(int32_t pid, uint32_t uid = 0, const std::string& executable = "/usr/bin/test");
    PlatformMessage AuthOpen(const std::string& path, const ProcessInfo& process, mode_t mode = S_IFREG | 0644);
    PlatformMessage NotifyClose(const std::string& path, const ProcessInfo& process, bool modified,
                                mode_t mode = S_IFREG | 0644);
    PlatformMessage NotifyOpen(const std::string& path, const ProcessInfo& process);
    PlatformMessage NotifyWrite(const std::string& path, const ProcessInfo& process);
    PlatformMessage WithEventType(uint32_t eventType, const ProcessInfo& process);

    // IPort
    uint32_t NewClient(MessageHandler handler, std::shared_ptr<IClient>& client) override;
    uint64_t MachAbsoluteTime() override;
    MachTimebase Timebase() override;

    // Failures: a creation result other than Success makes NewClient fail with it;
    // Error results for subscribing and muting; a clear-cache and a respond result (any
    // number, also out of range) returned instead of the real one.
    void SetNewClientResult(uint32_t result);
    void SetSubscribeFails(bool fails);
    void SetMuteFails(bool fails);
    void SetClearCacheResult(uint32_t result);
    void SetRespondResult(std::optional<uint32_t> result);
    // Called on the subscribing thread before each subscription, while the caller is in the
    // middle of its start (a test makes other threads act then); empty: nothing is called.
    void SetBeforeSubscribe(std::function<void()> hook);

    // The clock: follows CLOCK_MONOTONIC until set, then moves only when the test moves it.
    void SetMachTime(uint64_t machTime);
    void AdvanceMachTime(uint64_t delta);
    void SetTimebase(MachTimebase timebase);

    // Delivers to the newest live client on the calling thread; returns what happened.
    Delivery Deliver(PlatformMessage message);
    // The id the last delivered message got.
    uint64_t LastMessageId() const;

    std::shared_ptr<StandInClient> CurrentClient() const;
    size_t ClientsCreated() const;
    size_t LiveClients() const;

    std::vector<Answer> Answers() const;
    std::optional<Answer> AnswerFor(uint64_t messageId) const;
    // Waits (bounded) until at least `count` answers exist.
    bool WaitForAnswers(size_t count, std::chrono::milliseconds timeout) const;
    // Authorisations delivered and not answered yet.
    size_t OpenAuthorisations() const;
    size_t CopiesMade() const;
    size_t CopiesFreed() const;

private:
    friend class StandInClient;
    struct Switches {
        bool subscribeFails = false;
        bool muteFails = false;
        uint32_t clearCacheResult = ClearCacheResult::Success;
        std::optional<uint32_t> respondResult;
        std::function<void()> beforeSubscribe;
    };
    Switches CurrentSwitches() const;
    void Record(const Answer& answer);
    uint64_t Now();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_answered;
    std::vector<std::weak_ptr<StandInClient>> m_clients;
    size_t m_clientsCreated = 0;
    uint32_t m_newClientResult = NewClientResult::Success;
    Switches m_switches;
    std::optional<uint64_t> m_machTime;
    MachTimebase m_timebase;
    std::vector<Answer> m_answers;
    uint64_t m_nextId = 0;
    uint64_t m_lastId = 0;
    size_t m_copiesMade = 0;
    size_t m_copiesFreed = 0;
};

class StandInClient : public IClient, public std::enable_shared_from_this<StandInClient> {
public:
    StandInClient(std::weak_ptr<StandInPort> port, MessageHandler handler);

    uint32_t Subscribe(const std::vector<uint32_t>& eventTypes) override;
    uint32_t Unsubscribe(const std::vector<uint32_t>& eventTypes) override;
    uint32_t UnsubscribeAll() override;
    uint32_t Subscriptions(std::vector<uint32_t>& eventTypes) override;
    uint32_t MuteProcess(const AuditToken& token) override;
    uint32_t UnmuteProcess(const AuditToken& token) override;
    uint32_t MutedProcesses(std::vector<AuditToken>& tokens) override;
    uint32_t MutePathPrefix(const std::string& path) override;
    uint32_t MutePathLiteral(const std::string& path) override;
    uint32_t UnmuteAllPaths() override;
    uint32_t ClearCache() override;
    uint32_t RespondAuthResult(const PlatformMessage& message, uint32_t authResult, bool cache) override;
    uint32_t RespondFlagsResult(const PlatformMessage& message, uint32_t authorizedFlags, bool cache) override;
    // Recorded as an answer (allowed, `cache` as rememberAllowed); a remembered release
    // answers the file's later opens like a remembered allow.
    uint32_t ReleaseClosedFile(const PlatformMessage& message, bool rememberAllowed) override;
    uint32_t Delete() override;
    PlatformMessage* CopyMessage(const PlatformMessage& message) override;
    void FreeMessage(PlatformMessage* message) override;

    bool Deleted() const;
    std::set<uint32_t> SubscribedTypes() const;
    std::set<std::string> MutedPrefixes() const;
    std::set<std::string> MutedLiterals() const;
    size_t CachedAnswers() const;
    size_t CacheClears() const;

private:
    friend class StandInPort;
    StandInPort::Delivery Deliver(const PlatformMessage& message);
    uint32_t Respond(const PlatformMessage& message, bool flagsForm, uint32_t authResult, uint32_t flags, bool cache);
    StandInPort::Switches CurrentSwitches() const;

    std::weak_ptr<StandInPort> m_port;
    MessageHandler m_handler;
    std::recursive_mutex m_delivering; // one delivery at a time; Delete waits for it
    mutable std::mutex m_mutex;
    bool m_deleted = false;
    std::set<uint32_t> m_subscribed;
    MuteList m_mutes;
    std::map<std::string, bool> m_cache; // file path -> allowed
    size_t m_cacheClears = 0;
    std::map<uint64_t, std::string> m_open; // open authorisations: id -> path
    std::set<uint64_t> m_answered;
};

} // namespace ESPort
} // namespace VELTRA
