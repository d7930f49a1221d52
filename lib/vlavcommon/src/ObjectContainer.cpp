/*
 * Holds what is known about one scanned object: its findings, an overall state, engine results,
 * checksum and scan settings. addScanResult collects findings and moves the overall state along
 * with them, while setState overrides it. toString writes the object as one tab-separated line and
 * ScanResult::fromString builds a new object from such a line, so the two must agree on
 * separators, key words and state words. The checksum and the time stamp stay empty until
 * createMD5 and createTimeStamp are called or a parsed line supplies them, and toString leaves
 * them out while empty.
 */
#include "vlavcommon/ObjectContainer.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/MD5Engine.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>
#include <Poco/Timestamp.h>

#include <stdexcept>
#include <vector>

namespace VELTRA {

namespace {

using State = ObjectContainer::ScanResult::State;

constexpr std::size_t Md5BlockSize = 102400;
// Joins the parts of a field in toString and cuts them in fromString; changing it breaks the
// reading of lines already written.
const std::string FieldJoin = " : ";

struct StateWord {
    State state;
    const char* word;
};

// Read in both directions, so each state and each word may appear only once. A state missing here
// is written as an empty word, and an unknown word is read as ERROR.
constexpr StateWord StateWords[] = {
    {ObjectContainer::ScanResult::OK, "OK"},
    {ObjectContainer::ScanResult::CURED, "CURED"},
    {ObjectContainer::ScanResult::INFECTED, "INFECTED"},
    {ObjectContainer::ScanResult::SUSPICIOUS, "SUSPICIOUS"},
    {ObjectContainer::ScanResult::SKIP, "SKIP"},
    {ObjectContainer::ScanResult::ERROR, "ERROR"},
    {ObjectContainer::ScanResult::CONNECTIONERROR, "CONNECTIONERROR"},
    {ObjectContainer::ScanResult::NOENCRYPTIONKEY, "NOENCRYPTIONKEY"},
    {ObjectContainer::ScanResult::ENCRYPTIONERROR, "ENCRYPTIONERROR"},
    {ObjectContainer::ScanResult::FILEREADERROR, "FILEREADERROR"},
};

// Gives at least one piece, also for text without a separator, and keeps empty pieces. The
// separator must not be empty: find would then match at start each time and the loop would never
// end.
std::vector<std::string> cutAtSeparator(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

} // namespace

class ObjectContainerPrivate {
public:
    explicit ObjectContainerPrivate(const std::string& name) : file(name), filePath(name) {}
    virtual ~ObjectContainerPrivate() = default;

    // Fixed to the constructor's name. setFilePath changes only filePath, so isValid, isReadable
    // and size keep asking about the first name while createMD5 reads the new one.
    Poco::File file;
    std::string filePath;
    // Content held in memory; when not empty, createMD5 hashes it instead of the file.
    std::string buffer;
    std::vector<ObjectContainer::ScanResult> findings;
    // The state each finding was added with; a CURED finding turns earlier INFECTED ones of
    // the same object name into CURED.
    std::vector<State> findingStates;
    State state = ObjectContainer::ScanResult::OK;
    std::map<std::string, ObjectContainer::EngineResult> engineResults;
    uint64_t packLevel = 0;
    std::string md5;
    std::string timeStamp;
    uint64_t fileLength = 0;
    // A steady clock, so durations measured from it do not jump when the system time is set.
    std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
    bool archiveScan = true;
    unsigned int archiveLimitKB = 300;
};

// --- ScanResult ---------------------------------------------------------------------------

ObjectContainer::ScanResult::ScanResult(State, const std::string& name, const std::string& engine,
                                        const std::string& virus, unsigned long packLevel)
    : m_name(name), m_engine(engine), m_virus(virus), m_packLevel(packLevel)
{
}

ObjectContainer::ScanResult::~ScanResult() = default;

// The finding's state and pack level are not part of the text; the line carries one state for all
// findings.
std::string ObjectContainer::ScanResult::toString() const
{
    return m_engine + FieldJoin + m_name + FieldJoin + m_virus;
}

std::string ObjectContainer::ScanResult::stateToString(State state)
{
    for (const auto& entry : StateWords) {
        if (entry.state == state)
            return entry.word;
    }
    return std::string();
}

ObjectContainer::ScanResult::State ObjectContainer::ScanResult::stringToState(const std::string& word)
{
    for (const auto& entry : StateWords) {
        if (word == entry.word)
            return entry.state;
    }
    return ERROR;
}

// Expects the state word first, then tab-separated fields. A field of three or more pieces is a
// finding, one of two pieces a key with its value, and one without a separator is ignored. An
// empty line gives a null pointer, which callers must check for.
std::shared_ptr<ObjectContainer> ObjectContainer::ScanResult::fromString(const std::string& name,
                                                                         const std::string& line,
                                                                         bool addPlaceholder)
{
    if (line.empty())
        return {};
    auto object = std::make_shared<ObjectContainer>(name);

    Poco::StringTokenizer fields(line, "\t", Poco::StringTokenizer::TOK_TRIM);
    const State lineState = fields.count() == 0 ? ERROR : stringToState(fields[0]);
    bool malformed = false;

    for (std::size_t i = 1; i < fields.count(); ++i) {
        const std::vector<std::string> pieces = cutAtSeparator(fields[i], FieldJoin);
        if (pieces.size() >= 3) {
            // The engine is the first piece and the virus the last; everything between belongs to
            // the object name, which may itself contain the separator. "E : a : b : V" gives
            // engine E, name "a : b" and virus V.
            std::string objectName = pieces[1];
            for (std::size_t p = 2; p + 1 < pieces.size(); ++p)
                objectName += FieldJoin + pieces[p];
            object->addScanResult(lineState, objectName, pieces.front(), pieces.back(), 0);
        } else if (pieces.size() == 2) {
            const std::string& key = pieces[0];
            if (key.find("PackLevel") != std::string::npos) {
                // A reply we cannot read is an error for the caller, not an exception.
                Poco::UInt64 level = 0;
                if (Poco::NumberParser::tryParseUnsigned64(pieces[1], level, ','))
                    object->setPackLevel(level);
                else
                    malformed = true;
            } else if (key.find("MD5Sum") != std::string::npos) {
                object->d->md5 = pieces[1];
            } else if (key.find("TimeStamp") != std::string::npos) {
                object->d->timeStamp = pieces[1];
            }
        }
    }

    if (fields.count() <= 1 && addPlaceholder)
        object->addScanResult(lineState, "No result set given", "..", "..", 0);

    // Must come last: addScanResult changes the state as findings are added, and the state the
    // line names has to win. A pack level that is no number turns the result into ERROR, though
    // the findings read so far are kept.
    object->setState(malformed ? ERROR : lineState);
    return object;
}

// --- ObjectContainer ----------------------------------------------------------------------

ObjectContainer::ObjectContainer(const std::string& name) : d(std::make_unique<ObjectContainerPrivate>(name)) {}

ObjectContainer::~ObjectContainer() = default;

void ObjectContainer::addScanResult(State state, const std::string& name, const std::string& engine,
                                    const std::string& virus, unsigned long packLevel)
{
    // Both lists grow together, so an index into one is valid for the other; the loop below relies
    // on it.
    d->findings.emplace_back(state, name, engine, virus, packLevel);
    d->findingStates.push_back(state);

    // With a and b INFECTED, a CURED finding for a leaves the state INFECTED because b is still
    // open; a second one for b then makes it CURED. The states under default, such as OK or ERROR,
    // are recorded but leave the overall state alone.
    switch (state) {
    case ScanResult::CURED: {
        bool stillInfected = false;
        for (std::size_t i = 0; i < d->findings.size(); ++i) {
            if (d->findingStates[i] != ScanResult::INFECTED)
                continue;
            // Object names are compared exactly, and every earlier infection under this name is
            // closed at once, whichever engine reported it.
            if (d->findings[i].name() == name)
                d->findingStates[i] = ScanResult::CURED;
            else
                stillInfected = true;
        }
        // A result that still holds an infection must not read as cured.
        if (!stillInfected)
            d->state = ScanResult::CURED;
        break;
    }
    case ScanResult::INFECTED:
        d->state = ScanResult::INFECTED;
        break;
    case ScanResult::SUSPICIOUS:
        // A suspicion never hides an infection, but it does replace OK or CURED.
        if (d->state != ScanResult::INFECTED)
            d->state = ScanResult::SUSPICIOUS;
        break;
    default:
        break;
    }
}

// Sets the state without looking at the findings; a later addScanResult can change it again.
void ObjectContainer::setState(State state)
{
    d->state = state;
}

ObjectContainer::State ObjectContainer::state() const
{
    return d->state;
}

void ObjectContainer::setEngineResult(State state, const std::string& key, const std::string& engineName)
{
    // A second result under the same key replaces the first.
    d->engineResults[key] = EngineResult(engineName, state);
}

std::size_t ObjectContainer::EngineResultCount() const
{
    return d->engineResults.size();
}

std::map<std::string, ObjectContainer::EngineResult> ObjectContainer::engineResults() const
{
    return d->engineResults;
}

std::size_t ObjectContainer::count() const
{
    return d->findings.size();
}

const ObjectContainer::ScanResult& ObjectContainer::at(std::size_t index) const
{
    // An index at or past count() throws std::out_of_range.
    return d->findings.at(index);
}

void ObjectContainer::setPackLevel(uint64_t level) { d->packLevel = level; }
uint64_t ObjectContainer::packLevel() const { return d->packLevel; }
void ObjectContainer::setBuffer(const std::string& buffer) { d->buffer = buffer; }
void ObjectContainer::setFileLength(uint64_t length) { d->fileLength = length; }
uint64_t ObjectContainer::fileLength() const { return d->fileLength; }
void ObjectContainer::setFilePath(const std::string& path) { d->filePath = path; }
std::string ObjectContainer::filePath() const { return d->filePath; }
std::string ObjectContainer::md5() const { return d->md5; }
std::string ObjectContainer::timeStamp() const { return d->timeStamp; }
std::chrono::steady_clock::time_point ObjectContainer::StartTime() const { return d->startTime; }
void ObjectContainer::SetStartTime() { d->startTime = std::chrono::steady_clock::now(); }
void ObjectContainer::ArchiveScan(bool on) { d->archiveScan = on; }
bool ObjectContainer::ArchiveScan() const { return d->archiveScan; }
void ObjectContainer::ArchiveLimitKB(unsigned int limit) { d->archiveLimitKB = limit; }
unsigned int ObjectContainer::ArchiveLimitKB() const { return d->archiveLimitKB; }

bool ObjectContainer::isValid() const
{
    try {
        // One look-up: a path that names nothing throws FileNotFoundException.
        return !d->file.path().empty() && d->file.isFile();
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool ObjectContainer::isReadable() const
{
    // Unlike in isValid, nothing is caught here or in size, so a failed look-up reaches the caller
    // as a Poco exception.
    return d->file.canRead();
}

uint64_t ObjectContainer::size() const
{
    return d->file.getSize();
}

void ObjectContainer::createMD5()
{
    Poco::MD5Engine engine;
    if (!d->buffer.empty()) {
        engine.update(d->buffer);
    } else {
        try {
            Poco::FileInputStream in(d->filePath, std::ios::in | std::ios::binary);
            std::vector<char> block(Md5BlockSize);
            while (in) {
                in.read(block.data(), static_cast<std::streamsize>(block.size()));
                // The last read is usually short, so only the bytes received are hashed: 250000
                // bytes arrive as 102400, 102400 and 45200. A length that is an exact multiple of
                // the block ends with a read of 0 bytes.
                const std::streamsize got = in.gcount();
                if (got <= 0)
                    break;
                engine.update(block.data(), static_cast<unsigned>(got));
            }
        } catch (const Poco::Exception&) {
            // An unreadable file hashes as empty input.
            engine.reset();
        }
    }
    d->md5 = Poco::DigestEngine::digestToHex(engine.digest());
}

void ObjectContainer::createTimeStamp(const std::string& format)
{
    d->timeStamp = Poco::DateTimeFormatter::format(Poco::Timestamp(), format);
}

std::string ObjectContainer::toString() const
{
    std::string line = ScanResult::stateToString(d->state);
    // For OK the word is the whole line; findings, pack level, checksum and time stamp are
    // dropped.
    if (d->state == ScanResult::OK)
        return line;
    // The key words written below are the ones fromString searches for, so both places have to
    // change together.
    for (const auto& finding : d->findings)
        line += "\t" + finding.toString();
    if (d->packLevel != 0)
        line += "\tPackLevel" + FieldJoin + std::to_string(d->packLevel);
    if (!d->md5.empty())
        line += "\tMD5Sum" + FieldJoin + d->md5;
    if (!d->timeStamp.empty())
        line += "\tTimeStamp" + FieldJoin + d->timeStamp;
    return line;
}

} // namespace VELTRA
