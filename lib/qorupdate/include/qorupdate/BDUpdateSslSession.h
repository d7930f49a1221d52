#pragma once
// Update-server session of the BD engine: component "BD64", zipped file list
// "upfilessha.xml.zip"; the list's own "upfilessha.htm.zip" is never downloaded.
#include "qorupdate/AUpdateSslSession.h"

namespace VELTRA {

class BDUpdateSslSession : public AUpdateSslSession {
public:
    static const std::string _s_sComponent; // "BD64"
    static const std::string _s_sFileList;  // "upfilessha.xml.zip"

    BDUpdateSslSession() = default;
    BDUpdateSslSession(const std::string& path, const std::string& version) : AUpdateSslSession(path, version) {}

    TupleList createTupleListFromRaw(const std::string& raw) override;
    std::string component() const override { return _s_sComponent; }
    std::string fileList() const override { return _s_sFileList; }
};

} // namespace VELTRA
