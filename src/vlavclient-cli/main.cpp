/*
 * Hands the arguments and the standard streams to RunClientCli, whose result becomes the exit
 * code.
 */
#include "vlavclientcli/VLAVClientCLI.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    return VELTRA::RunClientCli(args, std::cout, std::cerr);
}
