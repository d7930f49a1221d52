// The fanotify port for real, as root, on a private tmpfs in a mount namespace of the
// test's own (nothing else is ever marked). Skipped where the kernel or the user lacks
// fanotify permission events.
#include "endpointsecurity/FanotifyPort.h"
#include "endpointsecurity/PeerToken.h"
#include "testing/PrivateTmpfs.h"

#include <gtest/gtest.h>

#include <Poco/FileStream.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace VELTRA::ESPort;
using VeltraTesting::OpenerProcess;
using VeltraTesting::RunInPrivateTmpfs;
using namespace std::chrono_literals;

namespace {

// How long an open that should be held is watched before it counts as held.
constexpr auto HeldFor = 200ms;
// Bound for everything that should happen promptly.
// A bound for what comes at once on a quiet machine; a sanitizer build beside other work
// may take seconds for an opener process to start.
constexpr auto Promptly = 20s;

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used in the test
// body; inside a helper function it would leave only the helper and the test would go on.
#define SKIP_WITHOUT_FANOTIFY()                                                                                        \
    do {                                                                                                               \
        const std::string reason = VeltraTesting::FanotifyPermissionEventsUnavailable();                              \
        if (!reason.empty())                                                                                           \
            GTEST_SKIP() << reason;                                                                                    \
    } while (0)

// Keeps a copy of every delivered message.
class Recorder {
public:
    // The handler keeps a bare pointer to this recorder, so the recorder must outlive the
    // deliveries. It answers nothing: an open stays held until the test responds or its deadline
    // passes.
    MessageHandler Handler()
    {
        return [this](const std::shared_ptr<IClient>&, const PlatformMessage* message) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The message is copied because the test looks at it, and answers it, after the
            // handler has returned.
            m_messages.push_back(*message);
            m_changed.notify_all();
        };
    }
    // The first message of this type about this file not taken yet.
    std::optional<PlatformMessage> Take(uint32_t eventType, const std::string& path,
                                        std::chrono::milliseconds timeout = Promptly)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<PlatformMessage> found;
        // The predicate removes the message it finds, so each one is handed out once. It runs
        // before the first wait too, which finds messages that came earlier. Messages of other
        // types or files stay queued and show in Count; after the timeout the result is empty.
        m_changed.wait_for(lock, timeout, [&] {
            for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
                if (it->eventType == eventType && PathOf(*it) == path) {
                    found = *it;
                    m_messages.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Counts messages not yet taken, so a test must take what it expects before it can read 0 as
    // "nothing was asked".
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages.size();
    }
    // Takes the first file that is set, in the order open, close, write; a message with none of
    // them gives an empty path.
    static std::string PathOf(const PlatformMessage& message)
    {
        if (message.event.open.file)
            return message.event.open.file->path;
        if (message.event.close.target)
            return message.event.close.target->path;
        return message.event.write.target ? message.event.write.target->path : std::string();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PlatformMessage> m_messages;
};

FanotifySettings SettingsFor(const std::string& folder)
{
    FanotifySettings settings;
    settings.protectedPaths = {folder};
    return settings;
}

// The default content is 7 bytes long, which the size checks below rely on. The file is closed on
// return. The writer is the test process, whose own opens the port does not hold, so this also
// works while a Watch is active.
void WriteFile(const std::string& path, const std::string& content = "content")
{
    Poco::FileOutputStream out(path);
    out << content;
}

std::string OwnExecutable()
{
    char path[4096];
    // readlink does not end the text with a zero, so the string is built from the returned length.
    // A failure gives an empty string.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// A port with a client subscribed to open authorisations (or the given types), whose
// deliveries are recorded.
struct Watch {
    // A constructor cannot stop the test, so a failure here only leaves `client` null; each test
    // therefore asserts watch.client before using it.
    explicit Watch(FanotifySettings settings, const std::vector<uint32_t>& types = {EventType::AuthOpen})
        : port(std::move(settings))
    {
        EXPECT_EQ(port.NewClient(recorder.Handler(), client), NewClientResult::Success);
        if (client) {
            EXPECT_EQ(client->Subscribe(types), ReturnCode::Success);
        }
    }
    // The opener opens the file; the authorisation that raised.
    std::optional<PlatformMessage> Ask(OpenerProcess& opener, const std::string& path)
    {
        // Open only starts the open in the other process. The opener is still waiting when this
        // returns, so the test must answer the message and then fetch the opener's Result.
        opener.Open(path);
        return recorder.Take(EventType::AuthOpen, path);
    }
    // The open is asked, allowed (remembered where `cache`) and goes through.
    bool AskAndAllow(OpenerProcess& opener, const std::string& path, bool cache = false)
    {
        // True needs all three: the question came, the answer was accepted and the open succeeded.
        // When no message arrives, nothing is answered.
        auto message = Ask(opener, path);
        return message && client->RespondAuthResult(*message, AuthResult::Allow, cache) == RespondResult::Success &&
               opener.Result(Promptly) == std::optional<int>(0);
    }
    // The open goes through without being asked.
    bool PassesUnasked(OpenerProcess& opener, const std::string& path)
    {
        opener.Open(path);
        // Count covers the whole queue, so a message left over from an earlier step makes this
        // false even if this open passed unasked.
        return opener.Result(Promptly) == std::optional<int>(0) && recorder.Count() == 0;
    }

    FanotifyPort port;
    Recorder recorder;
    // Declared last, so this reference is dropped before the recorder that the handler points
    // into, and before the port.
    std::shared_ptr<IClient> client;
};

// Files with some content in the folder; their paths.
std::vector<std::string> Files(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const auto& name : names) {
        paths.push_back(folder + "/" + name);
        // Names may contain a folder, such as inner/a.txt, but that folder must exist already.
        WriteFile(paths.back());
    }
    return paths;
}

} // namespace

TEST(FanotifyPortTest, AnOpenIsHeldUntilAllowed)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        Watch watch(SettingsFor(folder));
        ASSERT_TRUE(watch.client);
        OpenerProcess opener(65534);
        // Read before the open, so the message's time can be bounded from both sides below.
        const uint64_t before = watch.port.MachAbsoluteTime();
        auto message = watch.Ask(opener, file);
        ASSERT_TRUE(message);
        // An empty result after 200 ms means the opener is still inside its open; the answer
        // further down lets it go.
        EXPECT_FALSE(opener.Result(HeldFor)) << "the open went through before it was answered";

        EXPECT_EQ(message->actionType, ActionType::Auth);
        ASSERT_TRUE(message->process);
        EXPECT_EQ(AuditTokenToPid(message->process->auditToken), opener.pid());
        // Real and effective user are compared separately, as the token carries both; the opener
        // was started as 65534.
        EXPECT_EQ(AuditTokenToRuid(message->process->auditToken), 65534u);
        EXPECT_EQ(AuditTokenToEuid(message->process->auditToken), 65534u);
        // The opener is a child of the process that runs this body, so its parent is known
        // exactly.
        EXPECT_EQ(message->process->ppid, ::getpid());
        ASSERT_TRUE(message->process->executable);
        // The opener runs the test's own program, which is why its executable is the test's path.
        // The mute tests rely on this too.
        EXPECT_EQ(message->process->executable->path, OwnExecutable());
        EXPECT_TRUE(S_ISREG(message->event.open.file->stat.st_mode));
        // "content" is 7 bytes: the state in the message is that of the opened file.
        EXPECT_EQ(message->event.open.file->stat.st_size, 7);
        EXPECT_GE(message->machTime, before);
        EXPECT_LE(message->machTime, watch.port.MachAbsoluteTime());
        // The setting is in milliseconds and the clock in nanoseconds: 3000 would give 3000000000.
        // The cast comes first so that the product is computed in 64 bits.
        EXPECT_EQ(message->deadline - message->machTime,
                  uint64_t(FanotifySettings::DefaultAnswerDeadlineMilliseconds) * 1000000);
        EXPECT_GT(message->seqNum, 0u);

        auto& client = *watch.client;
        EXPECT_EQ(client.RespondAuthResult(*message, AuthResult::Allow, false), RespondResult::Success);
        EXPECT_EQ(opener.Result(Promptly), 0);
        // The first answer settled the event, so even an identical second one is refused.
        EXPECT_EQ(client.RespondAuthResult(*message, AuthResult::Allow, false), RespondResult::DuplicateResponse);
        EXPECT_EQ(client.Delete(), ReturnCode::Success);
    });
}

// While an open waits, the daemon may take a descriptor of the very file the open is about
// (for the scan server to read it), even once its name is gone; after the answer, none.
TEST(FanotifyPortTest, TheWaitingOpensFileIsLentOnlyUntilItIsAnswered)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        // Device and inode are noted before the rename, as they identify the file whatever it is
        // called.
        struct stat original {};
        ASSERT_EQ(::stat(file.c_str(), &original), 0);
        Watch watch(SettingsFor(folder));
        ASSERT_TRUE(watch.client);
        OpenerProcess opener(65534);
        auto message = watch.Ask(opener, file);
        ASSERT_TRUE(message);
        // Renamed while the open waits, so the path in the message leads nowhere. Only a
        // descriptor taken from the event itself can still reach the file.
        ASSERT_EQ(::rename(file.c_str(), (file + ".moved").c_str()), 0);
        auto& client = *watch.client;
        const int lent = client.DuplicateEventFile(*message);
        ASSERT_GE(lent, 0);
        struct stat seen {};
        ASSERT_EQ(::fstat(lent, &seen), 0);
        EXPECT_EQ(seen.st_ino, original.st_ino);
        EXPECT_EQ(seen.st_dev, original.st_dev);
        // The borrower may read but not write, and the descriptor is closed on exec, so programs
        // started meanwhile do not inherit it.
        EXPECT_EQ(::fcntl(lent, F_GETFL) & O_ACCMODE, O_RDONLY);
        EXPECT_NE(::fcntl(lent, F_GETFD) & FD_CLOEXEC, 0);
        char bytes[16] = {};
        // Reads from offset 0 without moving the file position; the 7 bytes are the default
        // content.
        EXPECT_EQ(::pread(lent, bytes, sizeof bytes, 0), 7);
        ::close(lent);
        EXPECT_EQ(client.RespondAuthResult(*message, AuthResult::Allow, false), RespondResult::Success);
        EXPECT_EQ(opener.Result(Promptly), 0);
        EXPECT_EQ(client.DuplicateEventFile(*message), -1) << "answered: nothing to lend";
        EXPECT_EQ(client.Delete(), ReturnCode::Success);
    });
}

TEST(FanotifyPortTest, EachAnswerReachesTheOpener)
{
    SKIP_WITHOUT_FANOTIFY();
    // One way to answer, with the error the opener must then see; 0 means its open succeeded.
    struct Case {
        const char* name;
        std::function<uint32_t(IClient&, const PlatformMessage&)> answer;
        int openerErrno;
    };
    // A flags answer ends as a plain yes or no for the opener: 0 and 0x1 refuse it, 0x7fffffff
    // lets it through.
    const std::vector<Case> cases = {
        {"deny", [](IClient& c, const PlatformMessage& m) { return c.RespondAuthResult(m, AuthResult::Deny, false); },
         EPERM},
        {"deny, asked to remember",
         [](IClient& c, const PlatformMessage& m) { return c.RespondAuthResult(m, AuthResult::Deny, true); }, EPERM},
        {"no flags", [](IClient& c, const PlatformMessage& m) { return c.RespondFlagsResult(m, 0, false); }, EPERM},
        {"read only", [](IClient& c, const PlatformMessage& m) { return c.RespondFlagsResult(m, 0x1, false); },
         EPERM},
        {"all flags",
         [](IClient& c, const PlatformMessage& m) { return c.RespondFlagsResult(m, 0x7fffffff, false); }, 0},
    };
    RunInPrivateTmpfs([&](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        Watch watch(SettingsFor(folder));
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;
        // All cases use the same file and the same opener. Each Ask must therefore raise a new
        // event, which shows that no answer before it was remembered, not even the deny given with
        // the cache argument set.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto message = watch.Ask(opener, file);
            ASSERT_TRUE(message);
            EXPECT_EQ(c.answer(*watch.client, *message), RespondResult::Success);
            EXPECT_EQ(opener.Result(Promptly), c.openerErrno);
        }
        // A deny is never remembered: the next open is asked again.
        EXPECT_TRUE(watch.AskAndAllow(opener, file));
    });
}

TEST(FanotifyPortTest, TheDaemonsOwnProcessIsNeverHeld)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        FanotifySettings settings = SettingsFor(folder);
        // Were the open held by mistake, it would end here rather than hang the test.
        settings.answerDeadlineMilliseconds = 3000;
        // Close notifications are subscribed as well, so the final count shows that the process's
        // own writes are not reported either.
        Watch watch(settings, {EventType::AuthOpen, EventType::NotifyClose});
        ASSERT_TRUE(watch.client);
        const auto start = std::chrono::steady_clock::now();
        WriteFile(file, "changed by the daemon");
        { Poco::FileInputStream in(file); }
        // The limit lies below the 3000 ms deadline on purpose: an open held by mistake would end
        // only after 3 seconds and fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(watch.recorder.Count(), 0u);
    });
}

TEST(FanotifyPortTest, MutedProcessesAreNeverHeld)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const auto files = Files(folder, {"a.txt", "b.txt"});
        Watch watch(SettingsFor(folder));
        ASSERT_TRUE(watch.client);
        auto& client = *watch.client;

        // By process: the first open is asked, the process muted, the next one passes.
        OpenerProcess muted;
        auto first = watch.Ask(muted, files[0]);
        ASSERT_TRUE(first);
        // Muted while its first open still waits. The mute does not settle that open, so it is
        // answered on the next line.
        EXPECT_EQ(client.MuteProcess(first->process->auditToken), ReturnCode::Success);
        client.RespondAuthResult(*first, AuthResult::Allow, false);
        EXPECT_EQ(muted.Result(Promptly), 0);
        // A second file is used, so that passing can come only from the mute and not from anything
        // kept about the first file.
        EXPECT_TRUE(watch.PassesUnasked(muted, files[1]));
        std::vector<AuditToken> tokens;
        EXPECT_EQ(client.MutedProcesses(tokens), ReturnCode::Success);
        // The same token comes back that the event carried, so a client can compare or unmute with
        // it.
        EXPECT_EQ(tokens, std::vector<AuditToken>{first->process->auditToken});

        // Another process is still asked.
        OpenerProcess other;
        EXPECT_TRUE(watch.AskAndAllow(other, files[1]));

        // By executable path: every process of that program that root runs passes; the
        // same program run by an ordinary user is asked.
        OpenerProcess users(65534);
        // Cuts the path after its last slash and keeps the slash: /build/bin/tests becomes
        // /build/bin/. The prefix then covers everything in that folder.
        EXPECT_EQ(client.MutePathPrefix(OwnExecutable().substr(0, OwnExecutable().rfind('/') + 1)),
                  ReturnCode::Success);
        EXPECT_TRUE(watch.PassesUnasked(other, files[0]));
        EXPECT_TRUE(watch.AskAndAllow(users, files[0]));
        // The prefix is taken away first; otherwise it would hide whether the literal mute below
        // works by itself.
        EXPECT_EQ(client.UnmuteAllPaths(), ReturnCode::Success);
        EXPECT_EQ(client.MutePathLiteral(OwnExecutable()), ReturnCode::Success);
        EXPECT_TRUE(watch.PassesUnasked(other, files[0]));
        EXPECT_TRUE(watch.AskAndAllow(users, files[0]));
        EXPECT_EQ(client.UnmuteAllPaths(), ReturnCode::Success);
        // With the path mutes gone the same process is asked again, so they left nothing behind.
        EXPECT_TRUE(watch.AskAndAllow(other, files[0]));
    });
}

// A process at the other end of a local socket, named by the socket: muted by that name,
// none of its opens is held, whichever of its threads makes it (the events name a process,
// not its threads); another process is still asked.
TEST(FanotifyPortTest, ThePeerOfASocketIsMutedWithAllItsThreads)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const auto files = Files(folder, {"main.txt", "thread.txt"});
        // The socket of the peer's connection, as a server accepts it (a socket pair would
        // name the process that made the pair).
        const std::string address = folder + "/peer.socket";
        struct sockaddr_un name {};
        name.sun_family = AF_UNIX;
        // At most size minus one bytes are copied into a zeroed structure, so the path stays
        // zero-terminated.
        address.copy(name.sun_path, sizeof name.sun_path - 1);
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&name), sizeof name), 0);
        // Listening starts before the fork, so the child's connect cannot come too early; it waits
        // in the queue until accept4.
        ASSERT_EQ(::listen(listening, 1), 0);
        // Started before the port's threads: it opens a file on its main thread ("m") or on
        // a thread of its own ("t") and answers with the open's error.
        const pid_t peer = ::fork();
        ASSERT_GE(peer, 0);
        if (peer == 0) {
            const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(connection, reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0)
                ::_exit(1);
            const auto open = [](const std::string& path) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                // The error travels as a single byte, 0 for success. EPERM, the value expected at
                // the end, fits.
                const char error = static_cast<char>(fd < 0 ? errno : 0);
                if (fd >= 0)
                    ::close(fd);
                return error;
            };
            // Ends when the test closes its end of the connection: read then returns 0 and the
            // child leaves.
            for (char command; ::read(connection, &command, 1) == 1;) {
                char error = 0;
                if (command == 'm') {
                    error = open(files[0]);
                } else {
                    // Joined at once, so the thread has stored its error before the reply is sent.
                    std::thread([&] { error = open(files[1]); }).join();
                }
                if (::write(connection, &error, 1) != 1)
                    break;
            }
            ::_exit(0);
        }
        const int accepted = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);
        ::close(listening);
        // Blocks until the peer has finished its open, so the result is also the proof that the
        // open ended. An empty optional means the connection broke.
        const auto ask = [&](char command) -> std::optional<int> {
            char error = 0;
            if (::write(accepted, &command, 1) != 1 || ::read(accepted, &error, 1) != 1)
                return std::nullopt;
            return error;
        };

        // Taken from the connection alone, before a Watch exists: the process can be muted without
        // one event of it having been seen.
        const auto token = SocketPeerToken(accepted);
        ASSERT_TRUE(token);
        EXPECT_EQ(AuditTokenToPid(*token), peer);
        EXPECT_GT(AuditTokenToPidVersion(*token), 0u);
        FanotifySettings settings = SettingsFor(folder);
        // Were an open held by mistake, it would end here rather than hang the test.
        settings.answerDeadlineMilliseconds = 3000;
        Watch watch(settings);
        ASSERT_TRUE(watch.client);
        // Both opens below must pass: the one on the main thread and the one on a thread whose own
        // id differs from the pid.
        EXPECT_EQ(watch.client->MuteProcess(*token), ReturnCode::Success);
        EXPECT_EQ(ask('m'), 0);
        EXPECT_EQ(ask('t'), 0);
        EXPECT_EQ(watch.recorder.Count(), 0u) << "no open of the peer was asked";
        OpenerProcess other;
        EXPECT_TRUE(watch.AskAndAllow(other, files[0]));

        EXPECT_EQ(watch.client->UnmuteProcess(*token), ReturnCode::Success);
        std::optional<int> answered;
        // Needs its own thread: ask does not return while the open is held, and this thread has to
        // take and answer the message.
        std::thread asking([&] { answered = ask('t'); });
        auto held = watch.recorder.Take(EventType::AuthOpen, files[1]);
        ASSERT_TRUE(held) << "unmuted, the peer is asked again";
        EXPECT_EQ(AuditTokenToPid(held->process->auditToken), peer) << "an event names the process, not its thread";
        // The token of the event equals the one read from the socket. Muting by the socket's token
        // depends on this equality.
        EXPECT_EQ(held->process->auditToken, *token);
        // Denied, so that the result differs from the 0 seen while the peer was muted.
        watch.client->RespondAuthResult(*held, AuthResult::Deny, false);
        // Joined before `answered` is read, as the other thread writes it.
        asking.join();
        EXPECT_EQ(answered, EPERM);

        ::close(accepted);
        int status = 0;
        ::waitpid(peer, &status, 0);
        EXPECT_FALSE(SocketPeerToken(-1)) << "no socket, no peer";
    });
}

TEST(FanotifyPortTest, ConfiguredProgramsLikeTheScanServerAreNeverHeld)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        FanotifySettings settings = SettingsFor(folder);
        // Muted through the settings alone, with no call on the client, so it holds from the first
        // open on.
        settings.mutedExecutables = {OwnExecutable()};
        Watch watch(settings);
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;
        EXPECT_TRUE(watch.PassesUnasked(opener, file));
        // The same program started by an ordinary user is held like any of his.
        OpenerProcess users(65534);
        EXPECT_TRUE(watch.AskAndAllow(users, file));
    });
}

TEST(FanotifyPortTest, RememberedAllowSkipsTheNextEventUntilTheCacheIsCleared)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const auto files = Files(folder, {"a.txt", "b.txt"});
        const std::string& a = files[0];
        const std::string& b = files[1];
        Watch watch(SettingsFor(folder));
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;

        ASSERT_TRUE(watch.AskAndAllow(opener, a, true));
        // The allow before was given with cache set, so this open must raise no event at all.
        EXPECT_TRUE(watch.PassesUnasked(opener, a)) << "a remembered allow was asked again";
        // The folder stays protected for other files.
        EXPECT_TRUE(watch.AskAndAllow(opener, b));

        EXPECT_EQ(watch.client->ClearCache(), ClearCacheResult::Success);
        // Asked again after the clear, and remembered once more, so the next step shows that one
        // file's remembered answer does not cover another.
        EXPECT_TRUE(watch.AskAndAllow(opener, a, true)) << "the cleared answer was still remembered";
        // Still protected after clearing: the marks were not flushed.
        EXPECT_TRUE(watch.AskAndAllow(opener, b));

        // A file renamed after its answer was remembered is found again by clearing.
        const std::string moved = folder + "/moved.txt";
        ASSERT_EQ(std::rename(a.c_str(), moved.c_str()), 0);
        // Passes under its new name, as the remembered answer belongs to the file and not to its
        // path.
        EXPECT_TRUE(watch.PassesUnasked(opener, moved));
        EXPECT_EQ(watch.client->ClearCache(), ClearCacheResult::Success);
        // That it is asked proves the clear reached the renamed file. The new allow is remembered
        // for the write that follows.
        EXPECT_TRUE(watch.AskAndAllow(opener, moved, true));

        // A change to the file ends its remembered answer.
        opener.Write(moved);
        // No message is taken for this open: the remembered answer still covers it. Only the write
        // that comes after the open ends it.
        EXPECT_EQ(opener.Result(Promptly), 0);
        EXPECT_TRUE(watch.AskAndAllow(opener, moved)) << "a modified file kept its remembered answer";
    });
}

TEST(FanotifyPortTest, AnAllowIsNotRememberedForAFileWrittenWhileItWasAsked)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        Watch watch(SettingsFor(folder));
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;
        auto message = watch.Ask(opener, file);
        ASSERT_TRUE(message);
        // Written while its scan ran (this process is never held): the verdict is about
        // content the file no longer has.
        WriteFile(file, "written during the scan");
        // The answer itself succeeds and the opener goes on; only the remembering is left out,
        // without an error code to show it.
        EXPECT_EQ(watch.client->RespondAuthResult(*message, AuthResult::Allow, true), RespondResult::Success);
        EXPECT_EQ(opener.Result(Promptly), 0);
        EXPECT_TRUE(watch.AskAndAllow(opener, file)) << "the allow was remembered for the new content";
    });
}

TEST(FanotifyPortTest, AWrittenFileReleasedCleanIsNotAskedAgainUntilItChanges)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = folder + "/new.txt";
        // Both types are needed: the opens show whether an answer was remembered, and the close
        // notifications are what is released.
        Watch watch(SettingsFor(folder), {EventType::AuthOpen, EventType::NotifyClose});
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;
        // Writes it (its open asked unless remembered); its close released (clean or not)
        // as `remember` says.
        auto writeAndRelease = [&](bool remember, const std::function<void()>& beforeRelease = {},
                                   bool remembered = false) {
            // Order matters: the open is answered first, then the opener finishes writing and
            // closes, and only then does the close notification exist. With `remembered` set no
            // question is expected, so none is taken.
            opener.Write(file);
            if (!remembered) {
                auto open = watch.recorder.Take(EventType::AuthOpen, file);
                if (!open || watch.client->RespondAuthResult(*open, AuthResult::Allow, false) != RespondResult::Success)
                    return false;
            }
            if (opener.Result(Promptly) != std::optional<int>(0))
                return false;
            auto close = watch.recorder.Take(EventType::NotifyClose, file);
            if (!close)
                return false;
            // Runs between the close and its release, the time in which a scan would read the
            // file.
            if (beforeRelease)
                beforeRelease();
            const bool released = watch.client->ReleaseClosedFile(*close, remember) == RespondResult::Success;
            // The first release settled the notification, so a second one is refused whatever
            // `remember` says.
            EXPECT_EQ(watch.client->ReleaseClosedFile(*close, remember), RespondResult::NotFound) << "released twice";
            return released;
        };

        // Created: opened empty, which needs no asking.
        ASSERT_TRUE(writeAndRelease(true, {}, true));
        EXPECT_TRUE(watch.PassesUnasked(opener, file)) << "the clean written file was asked again";
        // Its open is still covered by the earlier release, hence `true` for the last argument.
        // The write ends that remembered answer, and releasing with false sets no new one.
        ASSERT_TRUE(writeAndRelease(false, {}, true));
        EXPECT_TRUE(watch.AskAndAllow(opener, file)) << "released unclean, yet remembered";

        // Changed between its close and the release (a second writer while it was scanned).
        ASSERT_TRUE(writeAndRelease(true, [&] { WriteFile(file, "written during the scan"); }));
        EXPECT_TRUE(watch.AskAndAllow(opener, file)) << "remembered for content that was not scanned";
        // Scanned with the signatures of before a cache clear.
        ASSERT_TRUE(writeAndRelease(true, [&] { watch.client->ClearCache(); }));
        // The release asked for remembering, but the clear came after the close, so the next open
        // must still be asked.
        EXPECT_TRUE(watch.AskAndAllow(opener, file)) << "remembered across a cache clear";

        // Only close notifications are released.
        opener.Open(file);
        auto open = watch.recorder.Take(EventType::AuthOpen, file);
        ASSERT_TRUE(open);
        // The refused release leaves the open untouched: it still waits, and the proper answer
        // below is accepted.
        EXPECT_EQ(watch.client->ReleaseClosedFile(*open, true), RespondResult::EventType);
        EXPECT_EQ(watch.client->RespondAuthResult(*open, AuthResult::Allow, false), RespondResult::Success);
        EXPECT_EQ(opener.Result(Promptly), 0);
    });
}

TEST(FanotifyPortTest, AnEmptyFileOpensUnaskedUntilItIsWritten)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string empty = folder + "/empty.txt";
        WriteFile(empty, "");
        OpenerProcess opener;
        {
            Watch watch(SettingsFor(folder));
            ASSERT_TRUE(watch.client);
            EXPECT_TRUE(watch.PassesUnasked(opener, empty));
            opener.Write(empty); // still empty: not asked either
            EXPECT_EQ(opener.Result(Promptly), 0);
            // The write before opened the file while it was empty and so passed unasked, but it
            // left content behind; from then on an open is a question.
            EXPECT_TRUE(watch.AskAndAllow(opener, empty)) << "written, yet still let through unasked";
            // Ends the first client before a second Watch marks the same folder with other
            // settings.
            EXPECT_EQ(watch.client->Delete(), ReturnCode::Success);
        }
        // Emptied again, so the next open differs from the first one only in the allowEmptyFiles
        // setting.
        WriteFile(empty, "");
        FanotifySettings settings = SettingsFor(folder);
        settings.allowEmptyFiles = false;
        Watch watch(settings);
        ASSERT_TRUE(watch.client);
        EXPECT_TRUE(watch.AskAndAllow(opener, empty)) << "asked when so configured";
    });
}

TEST(FanotifyPortTest, AnUnansweredOpenIsAllowedWhenTheClientEnds)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        Watch watch(SettingsFor(folder));
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;
        auto message = watch.Ask(opener, file);
        ASSERT_TRUE(message);
        // Shows that the open really waits, so that its success below must come from Delete.
        EXPECT_FALSE(opener.Result(HeldFor));
        // A forked child holding a copy of the group's descriptor must not keep the
        // marks alive after the client ended.
        int holding[2];
        ASSERT_EQ(::pipe(holding), 0);
        // Forked after the client was made, so the child inherits the port's descriptors. It lives
        // until the pipe is closed at the end, well past the checks.
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            ::alarm(10);
            char byte;
            ::close(holding[1]);
            // Blocks until the test closes its write end. The child has closed its own copy first,
            // as the read would otherwise never see the end; the alarm ends the child if the test
            // fails before that.
            if (::read(holding[0], &byte, 1) < 0) {
            }
            ::_exit(0);
        }
        ::close(holding[0]);
        auto& client = *watch.client;
        EXPECT_EQ(client.Delete(), ReturnCode::Success);
        EXPECT_EQ(opener.Result(Promptly), 0);
        // A late deny has no effect: the client is gone and the open has already been allowed.
        EXPECT_EQ(client.RespondAuthResult(*message, AuthResult::Deny, false), RespondResult::NotFound);
        EXPECT_EQ(client.Delete(), ReturnCode::Error);
        // Checked while the child still holds its copy of the descriptor, so the marks must have
        // gone without the last copy being closed.
        EXPECT_TRUE(watch.PassesUnasked(opener, file)) << "still marked";
        ::close(holding[1]);
        ::waitpid(holder, nullptr, 0);
    });
}

TEST(FanotifyPortTest, AnOpenNobodyAnswersIsAllowedAtItsDeadline)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        FanotifySettings settings = SettingsFor(folder);
        settings.answerDeadlineMilliseconds = 300;
        Watch watch(settings);
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;
        // Taken before the open starts, so the measured time can only be longer than the wait
        // itself and the lower bound below holds.
        const auto start = std::chrono::steady_clock::now();
        auto message = watch.Ask(opener, file);
        ASSERT_TRUE(message);
        EXPECT_EQ(opener.Result(Promptly), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
        // The deadline counts as the answer, so the deny comes second and cannot take the allow
        // back.
        EXPECT_EQ(watch.client->RespondAuthResult(*message, AuthResult::Deny, false),
                  RespondResult::DuplicateResponse);
    });
}

TEST(FanotifyPortTest, TooManyOpenAuthorisationsLetTheNextOnesThrough)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const auto files = Files(folder, {"a.txt", "b.txt"});
        FanotifySettings settings = SettingsFor(folder);
        // A limit of one is reached by a single waiting open, so the second opener shows the
        // overflow.
        settings.maxOpenAuthorisations = 1;
        Watch watch(settings);
        ASSERT_TRUE(watch.client);
        OpenerProcess held;
        auto message = watch.Ask(held, files[0]);
        ASSERT_TRUE(message);
        OpenerProcess second;
        // Passes unasked although its file is protected: at the limit an open is let through, not
        // queued behind the others.
        EXPECT_TRUE(watch.PassesUnasked(second, files[1]));
        // The overflow must not release the open that was already waiting; it still takes its own
        // answer.
        EXPECT_FALSE(held.Result(HeldFor));
        watch.client->RespondAuthResult(*message, AuthResult::Allow, false);
        EXPECT_EQ(held.Result(Promptly), 0);
    });
}

TEST(FanotifyPortTest, CloseAfterWriteIsNotified)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = folder + "/new.txt";
        Watch watch(SettingsFor(folder), {EventType::NotifyClose});
        ASSERT_TRUE(watch.client);
        std::vector<uint32_t> types;
        EXPECT_EQ(watch.client->Subscriptions(types), ReturnCode::Success);
        // What is reported is what was subscribed, without an authorisation type added by the
        // port.
        EXPECT_EQ(types, std::vector<uint32_t>{EventType::NotifyClose});

        OpenerProcess opener;
        opener.Write(file); // not held: open authorisations are not subscribed
        EXPECT_EQ(opener.Result(Promptly), 0);
        auto message = watch.recorder.Take(EventType::NotifyClose, file);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->actionType, ActionType::Notify);
        EXPECT_TRUE(message->event.close.modified);
        // The opener's Write leaves one byte, so the size is that of the file after the write and
        // not before it.
        EXPECT_EQ(message->event.close.target->stat.st_size, 1);
        EXPECT_EQ(AuditTokenToPid(message->process->auditToken), opener.pid());
        // A notification takes no authorisation answer, and the attempt is refused by type.
        EXPECT_EQ(watch.client->RespondAuthResult(*message, AuthResult::Allow, false), RespondResult::EventType);
        // Reading closes are not reported.
        EXPECT_TRUE(watch.PassesUnasked(opener, file));
        EXPECT_FALSE(watch.recorder.Take(EventType::NotifyClose, file, HeldFor));
    });
}

TEST(FanotifyPortTest, SubscriptionsFollowSubscribeAndUnsubscribe)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        Watch watch(SettingsFor(folder), {EventType::AuthOpen, EventType::NotifyClose});
        ASSERT_TRUE(watch.client);
        auto& client = *watch.client;
        // The refused call adds nothing: the list read below holds only the type that remains
        // after unsubscribing.
        EXPECT_EQ(client.Subscribe({2}), ReturnCode::Error) << "an event type fanotify cannot give";
        EXPECT_EQ(client.Unsubscribe({EventType::AuthOpen}), ReturnCode::Success);
        std::vector<uint32_t> types;
        client.Subscriptions(types);
        EXPECT_EQ(types, std::vector<uint32_t>{EventType::NotifyClose});
        OpenerProcess opener;
        // No longer asked, since AuthOpen is gone; the close subscription that remains does not
        // hold opens.
        EXPECT_TRUE(watch.PassesUnasked(opener, file));
        EXPECT_EQ(client.UnsubscribeAll(), ReturnCode::Success);
        client.Subscriptions(types);
        EXPECT_TRUE(types.empty());
    });
}

TEST(FanotifyPortTest, OnlyFilesBelowTheProtectedFolderAreAsked)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        ASSERT_EQ(::mkdir((folder + "/inner").c_str(), 0755), 0);
        // The second name begins with the first one, so comparing bare text without the slash
        // would protect it by mistake.
        ASSERT_EQ(::mkdir((folder + "/inner-not").c_str(), 0755), 0);
        const auto files = Files(folder, {"inner/a.txt", "inner-not/a.txt"});
        // Given with a trailing slash, which must work as well as the plain folder name.
        Watch watch(SettingsFor(folder + "/inner/"));
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;
        // Checked before the protected file, as it needs an empty queue.
        EXPECT_TRUE(watch.PassesUnasked(opener, files[1]));
        EXPECT_TRUE(watch.AskAndAllow(opener, files[0]));
    });
}

TEST(FanotifyPortTest, OpeningAPipeDoesNotStopTheReader)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        const std::string pipe = folder + "/pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        Watch watch(SettingsFor(folder));
        ASSERT_TRUE(watch.client);
        // The reader gets a descriptor of every file it is asked about; for a pipe without a
        // writer that open must not wait. (Newer kernels raise no authorisation for pipes.)
        OpenerProcess reader;
        reader.Open(pipe);
        // Waits only 200 ms, since no message is a valid outcome here; if one comes it must be
        // answered.
        if (auto message = watch.recorder.Take(EventType::AuthOpen, pipe, HeldFor)) {
            EXPECT_TRUE(S_ISFIFO(message->event.open.file->stat.st_mode));
            watch.client->RespondAuthResult(*message, AuthResult::Allow, false);
        }
        // A second process is used because the first may still be waiting in its open for a writer
        // of the pipe.
        OpenerProcess opener;
        // A new question arriving and being answered shows that the port still reads events after
        // the pipe.
        EXPECT_TRUE(watch.AskAndAllow(opener, file));
    });
}

TEST(FanotifyPortTest, CodeSigningFactsComeFromTheTable)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = Files(folder, {"a.txt"})[0];
        FanotifySettings settings = SettingsFor(folder);
        settings.codeSigningTable = folder + "/codesigning.table";
        // Written before the port is built, in the table's own format: path, signing id, team id
        // and flags separated by tabs.
        WriteFile(settings.codeSigningTable, OwnExecutable() + "\txx.veltra.tests\tTEAM1234\t0x20000001\n");
        Watch watch(settings);
        ASSERT_TRUE(watch.client);
        OpenerProcess opener;
        auto message = watch.Ask(opener, file);
        ASSERT_TRUE(message);
        // Answered before the fields are checked, so a failed check leaves no opener waiting. The
        // message is a copy and stays readable.
        watch.client->RespondAuthResult(*message, AuthResult::Allow, false);
        EXPECT_EQ(opener.Result(Promptly), 0);
        const ProcessInfo& process = *message->process;
        EXPECT_EQ(process.signingId, "xx.veltra.tests");
        EXPECT_EQ(process.teamId, "TEAM1234");
        const struct stat& exe = process.executable->stat;
        const bool onlyRoot = exe.st_uid == 0 && (exe.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        // The expected value depends on how the test program is installed: if anyone but root
        // could replace it, the lowest bit is taken off and 0x20000000 remains.
        EXPECT_EQ(process.codeSigningFlags, onlyRoot ? 0x20000001u : 0x20000000u);
        EXPECT_FALSE(process.isEsClient);
    });
}

TEST(FanotifyPortTest, WithoutTheCapabilityCreationReportsNotEntitled)
{
    // Needs no private mount: nothing gets marked.
    std::fflush(nullptr);
    // A child process does the work, because the rights given up below could not be regained for
    // the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        // The group goes first: once the user id is no longer root's, the process may not change
        // its groups. Exit code 2 stands for failing here, 1 for a wrong result and 0 for the
        // expected one.
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        FanotifyPort port(FanotifySettings{});
        std::shared_ptr<IClient> client;
        const uint32_t result = port.NewClient([](const std::shared_ptr<IClient>&, const PlatformMessage*) {}, client);
        ::_exit(result == NewClientResult::NotEntitled && !client ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if the alarm ended the child, so a hanging NewClient is told apart from a wrong
    // result.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FanotifyPortTest, AClientMayEndFromItsOwnDelivery)
{
    SKIP_WITHOUT_FANOTIFY();
    RunInPrivateTmpfs([](const std::string& folder) {
        const std::string file = folder + "/a.txt";
        WriteFile(file);
        FanotifyPort port(SettingsFor(folder));
        // Captured by reference and filled in by NewClient. The handler uses it only once an open
        // is reported, which cannot happen before Subscribe below.
        std::shared_ptr<IClient> client;
        std::promise<uint32_t> deleted;
        // Inside the handler Delete runs on the thread that delivers, so it must not wait for that
        // delivery to end. After the reset only the port's own reference keeps the client alive
        // until the handler returns.
        ASSERT_EQ(port.NewClient(
                      [&](const std::shared_ptr<IClient>&, const PlatformMessage*) {
                          // The last owner besides the running delivery lets go here.
                          deleted.set_value(client->Delete());
                          client.reset();
                      },
                      client),
                  NewClientResult::Success);
        ASSERT_EQ(client->Subscribe({EventType::AuthOpen}), ReturnCode::Success);
        OpenerProcess opener;
        opener.Open(file);
        auto result = deleted.get_future();
        // Waits with a bound, so a Delete that blocks itself fails the test here instead of
        // hanging it.
        ASSERT_EQ(result.wait_for(Promptly), std::future_status::ready);
        EXPECT_EQ(result.get(), ReturnCode::Success);
        // The handler never answered the open; ending the client from inside the delivery has to
        // let it through.
        EXPECT_EQ(opener.Result(Promptly), 0) << "the open was left unanswered";
    });
}
