#pragma once
// The connection file as a writable settings object (the agent's group CHQS). A plain
// FileSetting writes its whole in-memory copy back at every change, which would undo what
// another thread wrote since the copy was read (a new token, say). Here every change first
// re-reads the file, and both happen under the connection file's process-wide lock
// (HqsConfigFile), so a change touches only its own key.
#include "vlavclientintf/FileSetting.h"

#include <string>

namespace VELTRA {

class HqsFileSetting : public FileSetting {
public:
    // The file must exist (the settings manager creates it).
    explicit HqsFileSetting(std::string path);

    // Re-reads the file under the lock; false on any failure (the old contents stay).
    bool reload();

    void setString(const std::string& key, const std::string& value) override;
    void setInt32(const std::string& key, const int& value) override;
    void setInt64(const std::string& key, const long long& value) override;
    void setUInt32(const std::string& key, const unsigned int& value) override;
    void setUInt64(const std::string& key, const unsigned long long& value) override;
    void setDouble(const std::string& key, const double& value) override;
    void setBool(const std::string& key, bool value) override;
    void setEnum(const std::string& key, const int& value) override;
    std::shared_ptr<ISettings> makeISetting() override;

private:
    template <typename Change>
    void change(Change apply);

    const std::string m_path;
};

} // namespace VELTRA
