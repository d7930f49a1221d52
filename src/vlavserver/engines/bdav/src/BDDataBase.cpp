/*
 * Locates the signature database on disk, checks the files named in its update list, and reads the
 * update version. The methods share _path and append file names to it directly, so it has to be
 * set and end in a separator before validation or a version query. The update list is UTF-16 text;
 * each name in it is passed to the base class check through _currentSignatureFile.
 */
#include "bdav/BDDataBase.h"

#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>

#include <fstream>

namespace VELTRA {

const std::string BDDataBase::_defaultPath = "/var/lib/bdav";
const std::string BDDataBase::_baseFileName = "basebd.ver";
const std::string BDDataBase::_upVersionFileName = "upversion.htm";
const std::string BDDataBase::_updateList = "vlupflst.txt";

BDDataBase::BDDataBase() : m_logger(Poco::Logger::get("vlavserver.BDDataBase")) {}

BDDataBase::~BDDataBase() = default;

bool BDDataBase::isAvailable(ScanProfile::EngineSection section)
{
    // The default directory is tried only when the base class finds the database unavailable.
    if (!ADataBase::isAvailable(section))
        _path = validatePath(Veltra::SystemPath(_defaultPath));
    if (_path.empty())
        return false;
    return Poco::File(_path + _baseFileName).exists();
}

// Runs the base class check once for each listed file and stops at the first failure. A last call,
// with no current file, decides the result; an empty list goes straight to it.
bool BDDataBase::isValid()
{
    const std::string listFile = _path + _updateList;
    if (!Poco::File(listFile).exists()) {
        m_logger.warning("Engine update validation failed (file list not found): %s", listFile);
        return false;
    }
    resetAccumulators();
    for (const std::string& name : transformUpdateList(Poco::Path(listFile))) {
        _currentSignatureFile = Poco::Path(_path).append(name).toString();
        if (!ADataBase::isValid()) {
            // Cleared on this exit as well, so that a later base class call does not see a
            // leftover name.
            _currentSignatureFile.clear();
            return false;
        }
    }
    _currentSignatureFile.clear();
    return ADataBase::isValid();
}

std::string BDDataBase::baseName() const
{
    return _baseFileName;
}

// Gives the trimmed names in file order, with blank lines dropped and duplicates kept. The first
// two bytes are removed unchecked, so the list has to begin with a byte-order mark. Characters
// outside ASCII become '?'.
std::list<std::string> BDDataBase::transformUpdateList(const Poco::Path& path)
{
    Poco::FileInputStream in(path.toString(), std::ios::in | std::ios::binary);
    std::string bytes;
    Poco::StreamCopier::copyToString(in, bytes);
    bytes.erase(0, 2); // byte-order mark

    std::string text;
    text.reserve(bytes.size() / 2);
    // The bound leaves out an odd last byte, which cannot form a whole unit.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Low byte first: 41 00 gives 0x0041, the letter A. The casts stop a negative char from
        // filling the upper bits.
        const unsigned unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit < 0x80) {
            text += static_cast<char>(unit);
            continue;
        }
        text += '?';
        // A surrogate pair is one character.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const unsigned next =
                static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            // D83D followed by DE00 becomes one '?'. After an unpaired high surrogate the next
            // unit is kept and handled on its own turn.
            if (next >= 0xDC00 && next < 0xE000)
                i += 2;
        }
    }

    std::list<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        // Each CR or LF ends a part, so "a\r\nb" gives "a", an empty part and "b"; the empty one
        // is dropped below.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = Poco::trim(text.substr(start, end - start));
        if (!part.empty())
            names.push_back(part);
        start = end + 1;
    }
    return names;
}

std::string BDDataBase::UpVersion() const
{
    const std::string file = _path + _upVersionFileName;
    if (!Poco::File(file).exists()) {
        m_logger.information("Update version file \"%s\" does not exist", file);
        return {};
    }
    std::ifstream in(file);
    if (!in) {
        m_logger.error("Update version file \"%s\" could not be opened", file);
        return {};
    }
    // Reads up to the first white space, so the quoted value has to lie within the first word and
    // hold no blank.
    std::string word;
    in >> word;
    if (word.empty()) {
        m_logger.error("Update version file \"%s\" could not be read", file);
        return {};
    }
    const size_t first = word.find('"');
    if (first == std::string::npos)
        return {};
    const size_t second = word.find('"', first + 1);
    // The word version="7.1" gives 7.1. If the closing quote is missing, the rest of the word is
    // taken.
    return word.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

} // namespace VELTRA
