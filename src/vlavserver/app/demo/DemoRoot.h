#pragma once
// Lays out an installation below a root folder so that vlavserver runs there with both
// stand-in engines: the signature folders of the own engine and of the BD engine (with
// valid keys and their engine libraries) and a shared profile file that points the
// engine sections at the two plug-ins (EngineA: the BD engine, EngineB: the own engine). The demo, the benchmark and the end-to-end tests
// use it; VELTRA_ROOT must name `root` while it runs.
#include <string>

namespace VeltraDemo {

struct EnginePaths {
    std::string vlavPlugin;  // libvlavengine
    std::string bdPlugin;    // libvlbdengine
    std::string vlavLibrary; // the own engine's library, copied into its signature folder
    std::string bdCore;      // the BD core library, copied into its signature folder
};

// The paths of the libraries of this build.
EnginePaths BuiltEngines();

// Writes the layout; `extraSettings` are appended to the shared profile file
// ("key = value" lines). Throws std::runtime_error when something cannot be written.
void PrepareRoot(const std::string& root, const EnginePaths& engines, const std::string& extraSettings = {});

} // namespace VeltraDemo
