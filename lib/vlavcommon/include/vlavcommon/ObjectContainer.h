#pragma once
// The scan of one object and its text form, the scan result line:
//   state word [TAB finding]... [TAB "PackLevel : n"] [TAB "MD5Sum : hex"] [TAB "TimeStamp : t"]
// where each finding is "engine : object : detection" and the details follow only when the
// state is not OK.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace VELTRA {

class ObjectContainerPrivate;

class ObjectContainer {
public:
    using TPtr = std::shared_ptr<ObjectContainer>;

    // One finding.
    class ScanResult {
    public:
        enum State : int32_t {
            OK = 0,
            CURED = 1,
            INFECTED = 2,
            SUSPICIOUS = 3,
            SKIP = 4,
            ERROR = 100,
            CONNECTIONERROR = 101,
            NOENCRYPTIONKEY = 102,
            ENCRYPTIONERROR = 103,
            FILEREADERROR = 104,
        };

        ScanResult(State state, const std::string& name, const std::string& engine, const std::string& virus,
                   unsigned long packLevel);
        virtual ~ScanResult();

        const std::string& name() const { return m_name; }     // object (file or archive member)
        const std::string& engine() const { return m_engine; } // reporting engine
        const std::string& virus() const { return m_virus; }   // detection name
        unsigned long packLevel() const { return m_packLevel; } // as given to addScanResult
        std::string toString() const; // engine " : " name " : " virus

        // The word of a state ("" outside the table) and the reverse (ERROR for an unknown word).
        static std::string stateToString(State state);
        static State stringToState(const std::string& word);

        // Parses a scan result line into a new container for `name`; an empty line gives an
        // empty pointer. A line that cannot be read (an unknown state word, a pack level that
        // is not a number) gives state ERROR.
        static std::shared_ptr<ObjectContainer> fromString(const std::string& name, const std::string& line,
                                                           bool addPlaceholder);

    private:
        std::string m_name;
        std::string m_engine;
        std::string m_virus;
        unsigned long m_packLevel;
    };
    using State = ScanResult::State;

    // The outcome of one engine.
    class EngineResult {
    public:
        EngineResult() = default;
        EngineResult(const std::string& engineName, State state) : m_engineName(engineName), m_state(state) {}
        const std::string& EngineName() const { return m_engineName; }
        State ScanState() const { return m_state; }

    private:
        std::string m_engineName;
        State m_state = ScanResult::SKIP;
    };

    explicit ObjectContainer(const std::string& name);
    virtual ~ObjectContainer();
    ObjectContainer(const ObjectContainer&) = delete;
    ObjectContainer& operator=(const ObjectContainer&) = delete;

    // Appends a finding and raises the overall state: CURED, INFECTED, or SUSPICIOUS unless
    // INFECTED. CURED never replaces INFECTED while a finding is still infected (a CURED
    // finding clears the infected findings of the same object name).
    void addScanResult(State state, const std::string& name, const std::string& engine, const std::string& virus,
                       unsigned long packLevel);
    void setState(State state);
    State state() const;

    void setEngineResult(State state, const std::string& key, const std::string& engineName);
    std::size_t EngineResultCount() const;
    std::map<std::string, EngineResult> engineResults() const;

    std::size_t count() const;
    const ScanResult& at(std::size_t index) const; // std::out_of_range past the end

    void setPackLevel(uint64_t level);
    uint64_t packLevel() const;
    void setBuffer(const std::string& buffer);
    void setFileLength(uint64_t length);
    uint64_t fileLength() const;
    void setFilePath(const std::string& path);
    std::string filePath() const;
    std::string md5() const;
    std::string timeStamp() const;
    std::chrono::steady_clock::time_point StartTime() const;
    void SetStartTime();

    void ArchiveScan(bool on);
    bool ArchiveScan() const;
    void ArchiveLimitKB(unsigned int limit);
    unsigned int ArchiveLimitKB() const;

    // File-system queries on the name given at construction. isReadable() and size() throw
    // Poco::FileNotFoundException for a missing file; test isValid() first.
    bool isValid() const;
    bool isReadable() const;
    uint64_t size() const;

    // MD5 of the buffer, or of the file at filePath() when the buffer is empty (an unreadable
    // file hashes as empty input); 32 lower-case hex digits.
    void createMD5();
    // Current UTC time in the given Poco::DateTimeFormatter pattern.
    void createTimeStamp(const std::string& format);

    std::string toString() const;

private:
    std::unique_ptr<ObjectContainerPrivate> d;
};

} // namespace VELTRA
