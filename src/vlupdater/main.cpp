/*
 * Passes the command line to RunUpdater, whose result becomes the exit status.
 */
#include "vlupdater/UpdateApplication.h"

int main(int argc, char** argv)
{
    return VlUpdater::RunUpdater(argc, argv);
}
