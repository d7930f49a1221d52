#pragma once
// Telling whether a file changed since its state was read: its stat record (device, inode,
// size, mode, modification and change time) as read then against one read later.
//
// Any change to a file (content, size, mode, owner, a rename) sets its change time anew,
// but only file systems with fine-grained change times (tmpfs, ext4, xfs and btrfs from
// Linux 6.13 on) give every change after a read a change time of its own. Elsewhere change
// times move in clock ticks, and a change in the tick the file's change time already
// names can leave the record as it was: there a state tells later changes apart only when
// its change time was older than the coarsest tick when the state was read.
#include <sys/stat.h>

#include <ctime>
#include <string>

namespace VELTRA {
namespace ESPort {

// Longer than a clock tick at the lowest tick rate (100 Hz) with room to spare.
constexpr long CoarseTickMilliseconds = 50;

// Whether the file system holding the path (or the open descriptor's file) gives
// fine-grained change times. Neither opens the file, so no open event is raised.
bool FineGrainedChangeTimes(const std::string& path);
bool FineGrainedChangeTimesOf(int fd);

// Whether every change after `state` was read, at or after the time `readAfter`, shows in
// the file's stat record.
bool LaterChangesShow(const struct stat& state, const struct timespec& readAfter, bool fineGrained);

// The same file in the same state.
bool SameFileState(const struct stat& a, const struct stat& b);

} // namespace ESPort
} // namespace VELTRA
