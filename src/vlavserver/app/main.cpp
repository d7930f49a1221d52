/*
 * Hands the command line to RunScanServer, whose result becomes the exit status.
 */
#include "ScanServerApplication.h"

int main(int argc, char** argv)
{
    return VELTRA::RunScanServer(argc, argv);
}
