#pragma once
// The keys and values of one section of an engine information file (INI syntax).
#include <map>
#include <memory>
#include <string>

namespace VELTRA {

class InfoMapPrivate;

class InfoMap {
public:
    InfoMap();
    InfoMap(const std::string& iniFile, const std::string& section);
    InfoMap(const InfoMap& other);
    InfoMap& operator=(const InfoMap& other);
    virtual ~InfoMap();

    // Reads the section; a missing or unreadable file gives an empty map that still
    // remembers file and section. Never throws: a dotted key inside the section is kept
    // under its dotted name, a value whose references cannot be expanded as written.
    static InfoMap fromIniFile(const std::string& iniFile, const std::string& section);

    std::string& operator[](const std::string& key); // inserts an empty value when missing
    const std::string& at(const std::string& key) const; // std::out_of_range when missing
    std::size_t count(const std::string& key) const;
    std::map<std::string, std::string> map() const;
    std::string iniFile() const;
    std::string section() const;

    // Re-reads the remembered file and section; without a file, empties the entries.
    void reset();
    // "key : value\n" per entry (empty keys skipped), one more "\n" when any line was written.
    std::string toString() const;

private:
    std::unique_ptr<InfoMapPrivate> d;
};

} // namespace VELTRA
