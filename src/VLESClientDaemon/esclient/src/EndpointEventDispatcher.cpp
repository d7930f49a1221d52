/*
 * Links the platform client to the daemon's notification center: messages arrive in
 * MessageCallback on the delivery thread, and those that need a scan leave it as posted clones.
 * Initialize loads the exclusions, creates the client, attaches the handler, drops old answers,
 * applies the mutes and subscribes last, so that the first event meets a complete setup. The
 * client, its handler handle and the muted peer are shared between delivery and notification
 * handling and change under m_mutex. Teardown runs the other way: observers, handler, then client.
 */
#include "vlesclientd/EndpointSecurityClient/EndpointEventDispatcher.h"

#include "vlesclientd/EndpointSecurityClient/WrittenFileVerdicts.h"
#include "vlesclientd/ControlPeer.h"
#include "vlesclientd/Notification/EndpointSecurityMessage.h"

#include "vlesclientd/EndpointSecurity/Messages.h"

#include "vlesclientd/Notification/Observer.h"
#include <Poco/NotificationCenter.h>

namespace Veltra {
namespace EndpointSecurityClient {

namespace ES = VELTRA::EndpointSecurity;

namespace {

using ClearObserver = Notification::Observer<EndpointEventDispatcher, Notification::ClearEndpointSecurityCache>;
using PeerObserver = Notification::Observer<EndpointEventDispatcher, Notification::ControlPeerChanged>;

} // namespace

EndpointEventDispatcher::EndpointEventDispatcher()
    : m_logger(Poco::Logger::get("EndpointSecurityClient.EndpointEventDispatcher"))
{
    // Both observers are in place before a client exists. A peer change that arrives that early
    // finds m_client empty and does nothing; registration catches up on it later.
    Poco::NotificationCenter::defaultCenter().addObserver(
        ClearObserver(*this, &EndpointEventDispatcher::OnClearEndpointSecurityCache));
    Poco::NotificationCenter::defaultCenter().addObserver(
        PeerObserver(*this, &EndpointEventDispatcher::OnControlPeerChanged));
}

EndpointEventDispatcher::~EndpointEventDispatcher()
{
    // The observers refer to this object, so they have to go before its members do.
    Poco::NotificationCenter::defaultCenter().removeObserver(
        PeerObserver(*this, &EndpointEventDispatcher::OnControlPeerChanged));
    Poco::NotificationCenter::defaultCenter().removeObserver(
        ClearObserver(*this, &EndpointEventDispatcher::OnClearEndpointSecurityCache));
    // Declared outside the locked block so that the client outlives the lock. A delivery waiting
    // in MuteProcess can then take the mutex, finds m_client empty and returns.
    std::unique_ptr<ES::Client> client;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callbackHandle.reset(); // no further delivery reaches this object
        client = std::move(m_client);
    }
    // Ending the client waits for a delivery that is running, which may need the mutex.
    client.reset();
}

bool EndpointEventDispatcher::Initialize()
{
    m_exclusions.LoadSettingFromConfig();
    return RegisterEndpointSecurityClient();
}

bool EndpointEventDispatcher::RegisterEndpointSecurityClient()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_client) {
        m_logger.information("Endpoint Security Client is already registered.");
        return true;
    }
    // m_client is assigned only when construction succeeds, so after a failure it stays empty and
    // a later call can try again. Poco::Exception derives from std::exception and therefore has to
    // be caught first.
    try {
        m_client = std::make_unique<ES::Client>();
    } catch (const Poco::Exception& e) {
        m_logger.error("Could not register Endpoint Security client: %s", e.message());
        return false;
    } catch (const std::exception& e) {
        m_logger.error("Could not register Endpoint Security client due to low-level exception: %s",
                       std::string(e.what()));
        return false;
    }
    // The handler captures a bare pointer to this object, which is why the destructor releases the
    // handle before anything else of the client.
    m_callbackHandle = m_client->RegisterMessageHandlerCallback(
        [this](std::shared_ptr<ES::Message> message) { MessageCallback(std::move(message)); });
    // A failure here is only logged, and start-up goes on. Clearing the verdicts also begins a new
    // generation, so a scan started before it cannot store its result afterwards.
    try {
        // No answer an earlier client left in the platform's cache is used again, nor a
        // verdict remembered while protection was off (changes went unseen meanwhile).
        WrittenFileVerdicts::Instance().Clear();
        m_client->ClearCache();
    } catch (const std::exception& e) {
        m_logger.error("Could not clear the Endpoint Security cache: %s", std::string(e.what()));
    }
    m_exclusions.MuteProcessPathPrefix(*m_client);
    // The client daemon may have connected before this client existed, so its mute is applied here
    // without waiting for another change.
    FollowControlPeer();
    return SubscribeEvents();
}

// Takes no lock itself: registration calls it with m_mutex held, and a std::mutex must not be
// locked twice by one thread.
bool EndpointEventDispatcher::SubscribeEvents()
{
    const bool subscribed =
        m_client && m_client->SubscribeEvents({ES::EventTypes::AuthOpen, ES::EventTypes::NotifyClose});
    if (subscribed)
        m_logger.information("Successfully subscribed to Endpoint Security events.");
    else
        m_logger.error("Could not subscribe to Endpoint Security events.");
    return subscribed;
}

void EndpointEventDispatcher::MessageCallback(std::shared_ptr<ES::Message> message)
{
    // Exceptions end here, so that none travels back into the platform client's delivery code.
    try {
        if (m_exclusions.ProcessIsWhitelisted(message)) {
            MuteProcess(message);
            m_logger.information("Skipping message processing as the originating process has been muted.");
            return;
        }
        std::string path;
        struct stat status {};
        switch (message->EventType()) {
        case ES::EventTypes::AuthOpen: {
            const auto file = std::static_pointer_cast<ES::Messages::AuthOpen>(message)->Event().File();
            path = file.Path();
            status = file.Stat();
            break;
        }
        case ES::EventTypes::NotifyClose: {
            auto close = std::dynamic_pointer_cast<ES::Messages::NotifyClose>(message);
            if (!close) {
                m_logger.error("Received NotifyClose casting error. Doing nothing");
                return;
            }
            bool modified = false;
            // A close holds up no process, so one whose target cannot be read is dropped without
            // an answer.
            try {
                const auto file = close->Event().Target();
                path = file.Path();
                status = file.Stat();
                modified = close->Modified();
            } catch (const std::exception&) {
                m_logger.error("Could not determine whether closed file was modified - ignoring.");
                return;
            }
            // Files closed unchanged are not scanned.
            if (!modified)
                return;
            break;
        }
        default:
            m_logger.information("Received an unexpected event type from Endpoint Security: %d - Ignoring.",
                                 static_cast<int>(message->EventType()));
            return;
        }
        if (path.empty()) {
            m_logger.warning("No file path extracted from event, just letting it pass.");
            EventExcludeHelper::AllowOpen(message, true, false);
        } else if (m_exclusions.IsPathExcluded(path) || m_exclusions.IsProductStateFile(path, status)) {
            // Not remembered, so the next open comes here again and is checked against the
            // exclusion paths in force by then.
            EventExcludeHelper::AllowOpen(message, true, false);
        } else {
            // The scan may answer long after this callback has returned, so a clone travels on.
            // The notification center takes over the new notification and calls its observers on
            // this thread.
            Poco::NotificationCenter::defaultCenter().postNotification(
                new Notification::EndpointSecurityMessage(message->Clone()));
        }
    } catch (const std::exception& e) {
        // The delivered message is answered by the platform when nobody else does.
        m_logger.error("Could not handle a file event: %s", std::string(e.what()));
    }
}

void EndpointEventDispatcher::MuteProcess(std::shared_ptr<ES::Message> message)
{
    if (!message)
        return;
    {
        // The lock covers only the use of the client; the answer below is given after its release.
        // A failed mute still leads to that answer, and the process's next event tries the mute
        // again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_client)
            return;
        const ES::Process process = message->Process();
        const std::string executable = process.Executable().Path();
        const VELTRA::ESPort::AuditToken token = process.AuditToken();
        if (m_client->MuteProcess(&token))
            m_logger.information("Muted Veltra process: %s", executable);
        else
            m_logger.error("Muting Veltra process %s failed!", executable);
    }
    // Not remembered: a remembered answer lets the file's next opens through whoever makes
    // them, and this one was never scanned. The process is muted from now on anyway.
    EventExcludeHelper::AllowOpen(message, true, false);
}

void EndpointEventDispatcher::OnClearEndpointSecurityCache(const Poco::AutoPtr<Notification::ClearEndpointSecurityCache>&)
{
    // Comes before the check for a client, so the daemon's own verdicts are dropped even when none
    // is registered.
    WrittenFileVerdicts::Instance().Clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client)
        return;
    m_logger.information("Clearing the Endpoint Security cache upon request.");
    try {
        m_client->ClearCache();
    } catch (const std::exception& e) {
        m_logger.error("Could not clear the Endpoint Security cache: %s", std::string(e.what()));
    }
}

// The notification's content is not used: the peer is read afresh, so repeated notifications lead
// to the same state.
void EndpointEventDispatcher::OnControlPeerChanged(const Poco::AutoPtr<Notification::ControlPeerChanged>&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FollowControlPeer();
}

void EndpointEventDispatcher::FollowControlPeer()
{
    if (!m_client)
        return;
    const std::optional<VELTRA::ESPort::AuditToken> peer = ControlPeer::Instance().Current();
    // Also covers nobody connected and nobody muted. If process 410 is muted and 522 connects, 410
    // is unmuted, then 522 is muted and stored; if 410 merely disconnects, the work ends after the
    // unmute.
    if (peer == m_mutedPeer)
        return;
    if (m_mutedPeer) {
        if (!m_client->UnmuteProcess(&*m_mutedPeer))
            m_logger.error("Could not unmute the client daemon's process %d",
                           VELTRA::ESPort::AuditTokenToPid(*m_mutedPeer));
        else
            m_logger.information("The opens of process %d are held again: its control connection has ended",
                                 VELTRA::ESPort::AuditTokenToPid(*m_mutedPeer));
    }
    // Emptied before the new mute, so a failed one leaves no peer recorded and the next
    // notification tries again.
    m_mutedPeer.reset();
    if (!peer)
        return;
    if (m_client->MuteProcess(&*peer)) {
        m_mutedPeer = peer;
        m_logger.information("The opens of the client daemon (process %d) are not held while it is connected",
                             VELTRA::ESPort::AuditTokenToPid(*peer));
    } else {
        m_logger.error("Could not mute the client daemon's process %d: its opens of files are held",
                       VELTRA::ESPort::AuditTokenToPid(*peer));
    }
}

} // namespace EndpointSecurityClient
} // namespace Veltra
