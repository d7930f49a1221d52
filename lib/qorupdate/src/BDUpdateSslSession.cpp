/*
 * Specialises the update session for the "BD64" component and keeps one named file out of its
 * list.
 */
#include "qorupdate/BDUpdateSslSession.h"

namespace VELTRA {

const std::string BDUpdateSslSession::_s_sComponent = "BD64";
const std::string BDUpdateSslSession::_s_sFileList = "upfilessha.xml.zip";

AUpdateBase::TupleList BDUpdateSslSession::createTupleListFromRaw(const std::string& raw)
{
    // Must precede the base call, which consults excludedFiles while it parses.
    excludedFiles.push_back("upfilessha.htm.zip");
    return AUpdateSslSession::createTupleListFromRaw(raw);
}

} // namespace VELTRA
