// vlavserver-demo-root ROOT [SETTING...]: lays out an installation below ROOT for
// vlavserver with both stand-in engines. Each SETTING ("key = value") is added to the
// shared profile file.
#include "DemoRoot.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: vlavserver-demo-root ROOT [SETTING...]" << std::endl;
        return 64;
    }
    try {
        const std::string root = std::filesystem::absolute(argv[1]).string();
        std::filesystem::create_directories(root);
        ::setenv("VELTRA_ROOT", root.c_str(), 1);
        std::string extra;
        for (int i = 2; i < argc; ++i)
            extra += std::string(argv[i]) + "\n";
        VeltraDemo::PrepareRoot(root, VeltraDemo::BuiltEngines(), extra);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
