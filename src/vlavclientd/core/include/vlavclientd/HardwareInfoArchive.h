#pragma once
// The hardware-information archive a user asks for with "SYSTEMINFO": the installation's
// script collects the machine's facts into an archive, which ends up in the user's home
// folder (on macOS on his desktop) for him to hand to support.
//
// The daemon runs the script as root, for the facts only root may read, but the user
// names the place: his home folder, which he controls, links and all. So the script
// writes into a private work folder of the daemon, and the daemon then copies its result
// into a file it creates for the user: only in a folder the user may write himself,
// under a name created anew (O_CREAT|O_EXCL|O_NOFOLLOW, so never through a link), owned
// by the user. A run that fails leaves nothing in his folder.
//
// The script leads a process group of its own, which ends with it: at its time limit
// (SIGTERM, SIGKILL a grace later) and at once when the daemon's stop signal is raised,
// so that a script that hangs (on a mount of the user's, say) never holds the stop.
#include "vlavcommon/ProgramInfo.h"
#include "vlsocket/AbortSignal.h"

#include <Poco/Logger.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class HardwareInfoArchive {
public:
    // How long the script may run before it is killed.
    static constexpr long ScriptTimeoutMilliseconds = 300000;
    // How long a script asked to end (at its limit or at the stop) may take before it is
    // killed.
    static constexpr long TerminateGraceSeconds = 5;

    // What the script writes for one user.
    struct Target {
        std::string path;   // the archive (a folder of files on unmanaged macOS machines)
        bool folder = false; // the script is given "--output-directory" instead of "--output-file"
    };

    // The archive's path: `home`, "/Desktop" on macOS for a user other than root,
    // "/veltrahwinfo-", the update account's name and "-" when there is one, the stamp,
    // and ".tar.bz2" except on unmanaged macOS machines, whose script writes a folder.
    static Target TargetFor(Veltra::ProgramInfo::Layout layout, bool managed, uid_t uid, const std::string& home,
                            const std::string& accountName, const std::string& stamp);

    // `workFolder`: where the daemon's private work folders are made; `stop`: the daemon's
    // stop signal (empty: none).
    HardwareInfoArchive(std::string script, std::string workFolder,
                        long timeoutMilliseconds = ScriptTimeoutMilliseconds,
                        std::shared_ptr<VELTRA::AbortSignal> stop = {});

    // Runs the script for the user whose home folder is `home` and places its result at
    // the target, owned by `uid`:`gid`. True when it is there; every failure is logged.
    bool Make(const std::string& home, const Target& target, uid_t uid, gid_t gid);

private:
    // The script's exit code; -1 when it could not be run to its end (logged).
    int run(const std::vector<std::string>& arguments);
    // Copies the script's result into a file (or folder) made for the user in `folder`.
    bool place(const std::string& result, int folder, const Target& target, uid_t uid, gid_t gid);

    const std::string m_script;
    const std::string m_workFolder;
    const long m_timeoutMilliseconds;
    const std::shared_ptr<VELTRA::AbortSignal> m_stop;
    Poco::Logger& m_logger;
};
