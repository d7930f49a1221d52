#pragma once
// One open file handed along with the bytes of a Unix-domain stream socket (SCM_RIGHTS):
// the on-access daemon hands the scan server the file whose open waits for a verdict, so
// that the server reads the very file that is being opened, without looking its path up
// again. A reader that does not ask for a descriptor never gets one: the kernel closes
// what came with the bytes it read.
#include <sys/types.h>

#include <cstddef>

namespace VELTRA {

// send(2) of the bytes with `descriptor` attached (none for a negative one); the same
// result. Never raises SIGPIPE.
ssize_t SendWithDescriptor(int socket, const void* data, std::size_t size, int descriptor, int flags = 0);

// recv(2) into the bytes; a descriptor that came with them is put in `descriptor` (else
// -1; the caller closes it). Of several descriptors the first is kept, the kernel closes
// the others. The same result as recv(2).
ssize_t ReceiveWithDescriptor(int socket, void* data, std::size_t size, int& descriptor, int flags = 0);

} // namespace VELTRA
