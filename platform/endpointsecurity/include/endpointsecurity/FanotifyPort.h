#pragma once
// The file-event interface on Linux, over fanotify:
//   open authorisation     FAN_OPEN_PERM (a deny gives the opener EPERM)
//   close after a write    FAN_CLOSE_WRITE (also FAN_OPEN and FAN_MODIFY for the two
//                          notification types of opening and writing)
//   remembered answers     an ignore mask for FAN_OPEN_PERM on the file's inode, which
//                          the kernel drops by itself when the file is modified; they
//                          are forgotten by removing each one again, never by flushing,
//                          which would take the protecting marks with them
//   muting                 processes (by id and start time), and the processes root runs
//                          of muted executable paths, are answered allow without a
//                          delivery; an ordinary user's process of such a program is not
//   file-event clients     a process that holds a fanotify group counts as one (its
//                          process facts say isEsClient) only when root runs it: any
//                          user may hold a group that only watches
//   event time             CLOCK_MONOTONIC nanoseconds (a time base of 1/1)
//   code-signing facts     from a table file (CodeSigningTable), which Linux lacks
// Marks cover the mounts that hold the protected paths; opens outside those paths are
// allowed at once. A client needs CAP_SYS_ADMIN; without it (or without permission
// events in the kernel) creating one reports NotEntitled.
//
// Per client: a few readers sharing its event queue, which never open a file under a mark
// (they would wait on themselves) and answer what needs no delivery, and one delivery
// thread that runs the handler. Every permission event is answered: by the client's code, at the deadline, when
// too many are open, on any error, and when the client is deleted.
#include "endpointsecurity/EndpointSecurityPort.h"

#include <Poco/Util/AbstractConfiguration.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VELTRA {
namespace ESPort {

struct FanotifySettings {
    static constexpr uint32_t DefaultAnswerDeadlineMilliseconds = 30000;
    static constexpr size_t DefaultMaxOpenAuthorisations = 512;
    static constexpr size_t DefaultMaxRememberedAnswers = 65536;

    // Folders whose files are protected; the mount holding each one is marked.
    std::vector<std::string> protectedPaths;
    // Executables never held (path prefixes) as root runs them, besides the daemon's own
    // process.
    std::vector<std::string> mutedExecutables;
    std::string codeSigningTable;
    // An authorisation nobody answered by then is allowed.
    uint32_t answerDeadlineMilliseconds = DefaultAnswerDeadlineMilliseconds;
    // Above this many open authorisations new ones are allowed without a delivery, so
    // the held events' descriptors cannot exhaust the process.
    size_t maxOpenAuthorisations = DefaultMaxOpenAuthorisations;
    // Above this many remembered answers the oldest is forgotten.
    size_t maxRememberedAnswers = DefaultMaxRememberedAnswers;
    // An open of an empty regular file is allowed, and remembered until the file is first
    // written, without a delivery: there is nothing in it to scan, and every file being
    // created is opened empty.
    bool allowEmptyFiles = true;

    // Keys (all optional):
    //   "Fanotify.ProtectedPaths.<n>"         protected folders (default: the root "/")
    //   "Fanotify.MutedExecutables.<n>"       more executables never held; the scan
    //                                         server is always among them
    //   "Fanotify.CodeSigningTable"           default "/etc/veltra/codesigning.table"
    //   "Fanotify.AnswerDeadlineMilliSeconds", "Fanotify.MaxOpenAuthorisations",
    //   "Fanotify.MaxRememberedAnswers", "Fanotify.AllowEmptyFiles"
    // Paths other than the protected ones carry the installation root.
    static FanotifySettings FromConfiguration(const Poco::Util::AbstractConfiguration& config);
};

class FanotifyPort : public IPort {
public:
    explicit FanotifyPort(FanotifySettings settings);

    uint32_t NewClient(MessageHandler handler, std::shared_ptr<IClient>& client) override;
    uint64_t MachAbsoluteTime() override;
    MachTimebase Timebase() override;

    const FanotifySettings& Settings() const { return m_settings; }

private:
    FanotifySettings m_settings;
};

} // namespace ESPort
} // namespace VELTRA
