#pragma once
// Clients of the scan server that run as another local user: each is a forked child that
// drops to the user (its own group, no supplementary groups) before it connects, and then
// speaks the message framing over raw socket calls only. They stand for a hostile local
// user: asking what it likes, trickling requests, or starting a remote-scan dialogue over
// the local socket and then leaving the server waiting.
#include <sys/types.h>

#include <string>
#include <vector>

namespace UserPeers {

// The unprivileged user the tests act as.
constexpr uid_t Nobody = 65534;

// Whether this process may act as other users (it runs as root).
bool CanSwitchUsers();

// Lets every user pass the folders on the way to `path` (the temporary root is made
// for its owner only).
void OpenWayTo(const std::string& path);

// Sends each request on a fresh connection as `uid`; the replies in order ("" for a
// connection that closed without one, or none within `timeoutMs`). A reply the server sent
// before it closed the connection on a request not yet sent whole counts as well.
std::vector<std::string> Ask(uid_t uid, const std::string& socketPath, const std::vector<std::string>& requests,
                             int timeoutMs = 20000);

// One request as `uid` with an open file handed along with its first bytes (SCM_RIGHTS;
// none for a negative `descriptor`, which the child inherits); the reply ("" as Ask).
std::string AskWithFile(uid_t uid, const std::string& socketPath, const std::string& request, int descriptor,
                        int timeoutMs = 20000);

// The remote-scan dialogue of a light agent over the local socket, as `uid`: sends the
// "ioscan:" line `request`, answers the server's read requests from `content`, and gives
// back the result line that ends the dialogue ("" when none came within `timeoutMs`).
std::string RemoteScan(uid_t uid, const std::string& socketPath, const std::string& request,
                       const std::string& content, int timeoutMs = 20000);

// A process of user `uid` that holds connections until it is destroyed: each sends the
// first bytes of `request` framed as a message, then one more byte every `intervalMs`
// (never, for 0), so that it never completes. With `answer` false and a whole request, it
// sends the request and then never reads nor answers.
class Holder {
public:
    Holder(uid_t uid, const std::string& socketPath, int connections, const std::string& request, int intervalMs,
           bool whole = false);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Connections the process made (known once it has made them all), whether the server
    // kept them or not.
    int connected() const { return m_connected; }

private:
    pid_t m_pid = -1;
    int m_connected = 0;
};

} // namespace UserPeers
