/*
 * Passes the command line on; the daemon's result becomes the exit status.
 */
#include "vlesclientd/VLESClientApplication.h"

int main(int argc, char** argv)
{
    return Veltra::RunVLESClientDaemon(argc, argv);
}
