#pragma once
// UpdateStatusSettingParser: decodes the Base64 update-status texts of the command socket
// into its two status objects (the signature-update status, one RepeatedSetting element
// per engine: element 0 engine A, element 1 engine B; the program-update status, one
// MapSetting), condenses them into the value object, and writes the value object back
// into the signature-update status.
//
// No lock: calls on one parser are serialised by its owner.
#include "vlavclientintf/ISettings.h"
#include "vlavclientintf/UpdateStatusSetting.h"

#include <Poco/Logger.h>

#include <memory>

namespace VELTRA {

class UpdateStatusSettingParser {
public:
    // Missing status objects are created empty.
    UpdateStatusSettingParser(std::shared_ptr<UpdateStatusSetting> value, std::shared_ptr<ISettings> sigStatus,
                              std::shared_ptr<ISettings> pgmStatus);

    static std::shared_ptr<ISettings> CreateUpdateStatusSettingPtr();
    static std::shared_ptr<ISettings> CreateProgramUpdateStatusSettingPtr();

    // Element `index`'s "Version", followed by "(" stamp ")" when its
    // "SignatureTimeStamp" is not empty; empty when the version is.
    static std::string ParseEngineVersionWithIndex(std::shared_ptr<ISettings> status, unsigned int index);

    bool ParseSigUpdateStatus(const std::string& text);
    bool ParsePgmUpdateStatus(const std::string& text);
    // The signature-update status after writing the value object into it, in Base64;
    // empty on failure.
    std::string UpdateStatusSettingToString();

    std::shared_ptr<ISettings> SigUpdateStatus() const { return m_sigStatus; }
    std::shared_ptr<ISettings> PgmUpdateStatus() const { return m_pgmStatus; }

private:
    std::shared_ptr<UpdateStatusSetting> m_value;
    std::shared_ptr<ISettings> m_sigStatus;
    std::shared_ptr<ISettings> m_pgmStatus;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
