/*
 * Answers which kinds of scan and which extra outputs are on for one engine section. Each getter
 * passes its suffix and default to readSwitch, which joins them with the section name into one
 * key, such as "EngineB.StaticScan", and looks that up through the inherited getInt. Without a
 * usable entry the default counts: 1 for the scans, 0 for the outputs.
 */
#include "vlavengine/VLProfile.h"

namespace VELTRA {

namespace {
int64_t readSwitch(const VLProfile& profile, ScanProfile::EngineSection section, const char* suffix, int defaultValue)
{
    return profile.getInt(ScanProfile::sectionToString(section) + suffix, defaultValue);
}
} // namespace

// A null pointer ends in Poco::NullPointerException.
VLProfile::VLProfile(const Poco::SharedPtr<ScanProfile>& profile) : ScanProfile(profile) {}

VLProfile::~VLProfile() = default;

int64_t VLProfile::staticScan(EngineSection section) const { return readSwitch(*this, section, ".StaticScan", 1); }
int64_t VLProfile::patternScan(EngineSection section) const { return readSwitch(*this, section, ".PatternScan", 1); }
int64_t VLProfile::scriptScan(EngineSection section) const { return readSwitch(*this, section, ".ScriptScan", 1); }
int64_t VLProfile::fileTypeOutput(EngineSection section) const { return readSwitch(*this, section, ".FileTypeOutput", 0); }
int64_t VLProfile::FileSizeOutput(EngineSection section) const { return readSwitch(*this, section, ".FileSizeOutput", 0); }
int64_t VLProfile::md5Output(EngineSection section) const { return readSwitch(*this, section, ".MD5Output", 0); }
int64_t VLProfile::mmhOutput(EngineSection section) const { return readSwitch(*this, section, ".MMHOutput", 0); }

} // namespace VELTRA
