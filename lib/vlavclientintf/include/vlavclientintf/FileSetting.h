#pragma once
// FileSetting: a settings object backed by a properties file ("key = value" lines as
// Poco::Util::PropertyFileConfiguration reads and writes them). Only the scalar part of
// ISettings is backed by the file (strings, 32- and 64-bit signed integers, floating
// point numbers, booleans); every change is written to the file at once. The structural
// operations and the text form answer with fixed values.
//
// The file may hold secrets: it is replaced atomically (a temporary file in the same
// folder, flushed to disk, then renamed over the path), so a reader of the path, in this
// process or another, sees either the old or the new contents and never a partly written
// file. A rewrite keeps the mode and owner of the file it replaces; a file written anew
// gets mode 0600.
//
// Thread safety: a reader/writer lock guards the in-memory configuration. Any number of
// threads may read at once; a setter or load excludes readers and other writers for the
// whole store-and-write; saves exclude changes but not each other. Two FileSetting
// objects over one path (for example after makeISetting) have separate locks and
// contents and see each other's changes only after load.
#include "vlavclientintf/ISettings.h"

#include <Poco/AutoPtr.h>
#include <Poco/RWLock.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <sys/types.h>

namespace VELTRA {

class FileSetting : public ISettings {
public:
    // Loads the file; a missing file is created empty (also when read-only). A file that
    // exists but cannot be loaded leaves the setting without contents: reads answer their
    // defaults, writes do nothing. Construction never fails because of the file.
    FileSetting(std::string path, bool readOnly);

    // Re-reads the file; false on any failure.
    bool load();
    // Writes the contents to the file; true on success or when read-only.
    bool save();

    std::shared_ptr<ISettings> makeISetting() override;
    std::string getName() const override;
    std::string getFullName() const override;
    std::vector<std::string> getFieldNames() const override;
    bool isFilled(const std::string& key) override;
    std::vector<std::string> getFilledElemNames() override;
    Poco::Any getAny(const std::string& key, Poco::Any defaultValue) override;
    int getKeyType(const std::string& key) const override;

    std::string getString(const std::string& key, const std::string& defaultValue) override;
    long long getInt64(const std::string& key, long long defaultValue) override;
    int getInt32(const std::string& key, int defaultValue) override;
    unsigned long long getUInt64(const std::string& key, unsigned long long defaultValue) override;
    unsigned int getUInt32(const std::string& key, unsigned int defaultValue) override;
    double getDouble(const std::string& key, double defaultValue) override;
    bool getBool(const std::string& key, bool defaultValue) override;
    unsigned int getEnum(const std::string& key, unsigned int defaultValue) override;

    void setString(const std::string& key, const std::string& value) override;
    void setInt32(const std::string& key, const int& value) override;
    void setInt64(const std::string& key, const long long& value) override;
    void setUInt32(const std::string& key, const unsigned int& value) override;
    void setUInt64(const std::string& key, const unsigned long long& value) override;
    void setDouble(const std::string& key, const double& value) override;
    void setBool(const std::string& key, bool value) override;
    void setEnum(const std::string& key, const int& value) override;

    std::shared_ptr<ISettings> getElem(const std::string& key, bool flag) override;
    std::shared_ptr<ISettings> addElem(const std::string& key) override;
    bool removeElem(const std::string& key) override;
    bool isRepeated(const std::string& key) const override;
    std::size_t getRepeatedElemCount(const std::string& key) override;
    std::shared_ptr<ISettings> getRepeatedElem(const std::string& key, unsigned long index) override;
    std::shared_ptr<ISettings> addRepeatedElem(const std::string& key) override;
    bool removeLastRepeatedElem(const std::string& key) override;
    bool swapRepeatedElem(const std::string& key, int, int) override;
    std::shared_ptr<ISettings> getSettingByPos(int pos) override;
    void setSettingByPos(std::shared_ptr<ISettings> setting, int pos) override;
    std::size_t getSettingsCount() override;
    bool hasKey(const std::string& key) const override;

    void remove(const std::string& key) override;
    std::string toString() override;
    void toString(std::string& out) override;
    bool fromString(const std::string& text) override;

private:
    template <typename T, typename Read>
    T read(T defaultValue, Read readValue);
    template <typename Write>
    void write(Write writeValue);
    bool writeFile() const; // caller holds the lock
    const Poco::Util::PropertyFileConfiguration& contents() const; // throws when none

    const std::string m_path;
    const bool m_readOnly;
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> m_config;
    mutable Poco::RWLock m_lock;
};

// Replaces the file at `path` with `content`: a temporary file in the same folder,
// flushed to disk, renamed over the path, and the folder flushed. The new file takes the
// mode and owner of the regular file it replaces (the owner only where the writer may
// set it); where none exists it is created with mode 0600. False (errno telling why, and
// no temporary file left behind) on any failure.
bool WriteFileAtomically(const std::string& path, const std::string& content);
// The same, with `newFileMode` for a file that does not exist yet (configuration files
// that other programs' users read, say 0644).
bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t newFileMode);

} // namespace VELTRA
