// vlavserver-demo-root ROOT [--sample FOLDER] [SETTING...]: lays out an installation
// below ROOT for vlavserver with both stand-in engines. Each SETTING ("key = value") is
// added to the shared profile file. With --sample, FOLDER receives a few clean files and
// the EICAR test file, written here so that no file of the project carries it.
#include "DemoRoot.h"

#include "testing/TempRoot.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

void writeSample(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "documents");
    std::ofstream(folder / "readme.txt") << "A clean text file.\n";
    std::ofstream(folder / "documents" / "letter.txt") << "Dear reader,\nnothing to find here.\n";
    std::ofstream(folder / "documents" / "data.csv") << "id,value\n1,42\n2,43\n";
    std::ofstream(folder / "eicar.com") << VeltraTesting::EicarString();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: vlavserver-demo-root ROOT [--sample FOLDER] [SETTING...]" << std::endl;
        return 64;
    }
    try {
        const std::string root = std::filesystem::absolute(argv[1]).string();
        std::filesystem::create_directories(root);
        ::setenv("VELTRA_ROOT", root.c_str(), 1);
        std::string extra;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--sample" && i + 1 < argc)
                writeSample(std::filesystem::absolute(argv[++i]));
            else
                extra += arg + "\n";
        }
        VeltraDemo::PrepareRoot(root, VeltraDemo::BuiltEngines(), extra);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
