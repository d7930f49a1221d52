#pragma once
// Management-server session of the own engine (update kind 13): it never fetches the engine
// package, keeps a downloaded signature database under its fixed name "VLAV.vdb" (removing
// the patch files named after older versions), and unpacks the downloaded zip packages once
// the files are in; a package that cannot be unpacked fails the run.
#include "vlavupdate/AUpdateSslSocketSession.h"

namespace VELTRA {

class VLUpdateSslSocketSession : public AUpdateSslSocketSession {
public:
    static const std::string _s_sComponent; // "13"
    static const std::string DatabaseName;   // "VLAV.vdb"
    static const std::string PatchMarker;    // "VLAV_"

    VLUpdateSslSocketSession();

    int perform() override;
    bool requestFile() override;
    TupleList createTupleListFromRaw(const std::string& raw) override;
    std::string component() const override { return _s_sComponent; }

private:
    // Gives a downloaded database the fixed name; false (logged) when that fails.
    bool keepDatabaseName(const std::string& name);

    Poco::Logger& m_vlLogger;
};

} // namespace VELTRA
