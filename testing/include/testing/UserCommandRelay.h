#pragma once
// A command relay (CommandRelay) run as another user in a process of its own: the server
// behind it sees that user as its peer (SO_PEERCRED), while the test's own client, run
// as root, talks to the relay's socket. For clients that cannot themselves run as the
// user, such as a window in the test's process. Needs root.
//
// The relay's socket lies in a folder of its own below `folder`, owned by the user.
#include <string>

#include <sys/types.h>

namespace VeltraTesting {

class UserCommandRelay {
public:
    // Starts the relay as `uid` (and the group of the same number, no supplementary
    // groups) and waits until it listens; path() is empty when it did not come up.
    UserCommandRelay(uid_t uid, const std::string& folder, const std::string& target);
    ~UserCommandRelay(); // SIGTERM, then waits for the end
    UserCommandRelay(const UserCommandRelay&) = delete;
    UserCommandRelay& operator=(const UserCommandRelay&) = delete;

    const std::string& path() const { return m_path; }

private:
    pid_t m_pid = -1;
    std::string m_path;
};

} // namespace VeltraTesting
