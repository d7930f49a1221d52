#pragma once
#include <string>

// The identity one test module was built with.
struct IdentityProbe {
    std::string name;
    std::string version;
    std::string hqsVersion;
};

IdentityProbe ClientIdentity();
IdentityProbe AgentIdentity();
IdentityProbe ServerIdentity();
// The GUI's: its third text is the application identifier.
IdentityProbe GuiIdentity();
