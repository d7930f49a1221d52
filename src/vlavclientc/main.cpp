/*
 * Hands all arguments, program name included, and the standard streams to RunScanClient.
 */
#include "vlavclientc/ScanClientApplication.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    return VELTRA::RunScanClient(args, std::cout, std::cerr);
}
