/*
 * Decides which files are admitted to a scan and prepares the admitted objects.
 * ObjectFilterList::construct turns a ScanProfile into a list of ObjectFilter tests, and an object
 * passes when none of them refuses it. hasPassed runs the whole list on a path, while namePassed
 * and filePassed split the same list into tests that need no file status and tests that are given
 * one. PreObject then adds an MD5 sum or a time stamp to the object, as its steps ask.
 */
#include "vlavserver/ObjectFilter.h"

#include <Poco/Exception.h>
#include <Poco/Glob.h>
#include <Poco/Path.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

Poco::Logger& filterLogger()
{
    return Poco::Logger::get("vlavcommon.ObjectFilter");
}

unsigned int realUserId()
{
    return static_cast<unsigned int>(::getuid());
}

} // namespace

// A pointer rather than a direct call, so another function can supply the id; construct calls it
// afresh for each list it builds.
unsigned int (*ObjectFilterList::currentUserId)() = &realUserId;

// The argument types alone choose the kind of filter: unsigned int is a user id, unsigned long
// long a size limit. A string literal would land here, since a pointer converts to bool before it
// becomes a std::string.
ObjectFilter::ObjectFilter(bool pass) : m_kind(FixedAnswer), m_answer(pass), m_logger(filterLogger()) {}

ObjectFilter::ObjectFilter() : m_kind(ValidFile), m_logger(filterLogger()) {}

ObjectFilter::ObjectFilter(bool, unsigned long long) : ObjectFilter() {}

ObjectFilter::ObjectFilter(unsigned int uid) : m_kind(ReadableFile), m_uid(uid), m_logger(filterLogger()) {}

ObjectFilter::ObjectFilter(unsigned long long maxFileSize)
    : m_kind(SizeLimit), m_maxFileSize(maxFileSize), m_logger(filterLogger())
{
}

// The unnamed bool only tells this overload from the one for masks; its value is not used.
ObjectFilter::ObjectFilter(const std::string& paths, bool)
    : m_kind(ExcludedPaths), m_paths(std::make_shared<Poco::StringTokenizer>(paths, ",")), m_logger(filterLogger())
{
}

ObjectFilter::ObjectFilter(const std::string& masks)
    : m_kind(ExcludedMasks), m_masks(std::make_shared<Poco::StringTokenizer>(masks, ",")), m_logger(filterLogger())
{
}

ObjectFilter::ObjectFilter(ScanProfile::FileTypes, const std::string& extensions)
    : m_kind(ExcludedExtensions), m_logger(filterLogger())
{
    // Split keeping empty items: a list ending in ":" holds the empty extension.
    std::string::size_type start = 0;
    // "tmp:bak:" yields "tmp", "bak" and the empty string, as the last round takes whatever
    // follows the final colon.
    while (true) {
        const auto end = extensions.find(':', start);
        m_extensions.insert(extensions.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

ObjectFilter::~ObjectFilter() = default;

// True admits the object, so the exclusion kinds answer false on a match.
bool ObjectFilter::perform(const std::shared_ptr<ObjectContainer>& object) const
{
    switch (m_kind) {
    case FixedAnswer:
        return m_answer;
    case ValidFile:
        return object->isValid();
    case ReadableFile:
    case SizeLimit:
        // A file that vanished since the valid-file test is not admitted.
        try {
            // The limit is inclusive: with a limit of 100 a file of 100 bytes passes and one of
            // 101 does not.
            return m_kind == ReadableFile ? object->isReadable() : object->size() <= m_maxFileSize;
        } catch (const Poco::Exception&) {
            return false;
        }
    case ExcludedPaths: {
        if (!m_paths)
            return true;
        const std::string path = object->filePath();
        bool admitted = true;
        for (const auto& item : *m_paths) {
            // An empty item, as in "/a,,/b", has no last character to look at and would otherwise
            // turn into "/", which excludes every absolute path.
            if (item.empty())
                continue;
            // The closing slash keeps the match on whole folder names: "/home/a" becomes
            // "/home/a/", which excludes "/home/a/x" but not "/home/ab/x".
            const std::string folder = item.back() == '/' ? item : item + "/";
            if (path.compare(0, folder.size(), folder) == 0)
                admitted = false;
        }
        return admitted;
    }
    case ExcludedMasks: {
        if (!m_masks)
            return true;
        // Masks see the last path component alone: "*.iso" is matched against "a.iso" for
        // "/data/a.iso".
        const std::string name = Poco::Path(object->filePath()).getFileName();
        for (const auto& mask : *m_masks) {
            if (Poco::Glob(mask).match(name))
                return false;
        }
        return true;
    }
    case ExcludedExtensions: {
        const std::string path = object->filePath();
        const auto dot = path.find('.');
        if (dot == std::string::npos)
            return true;
        return m_extensions.count(path.substr(dot + 1)) == 0;
    }
    }
    // Reached only by a kind the switch does not name, which is admitted.
    return true;
}

// Answers the file type and size from the caller's stat result, so these two tests need no further
// lookup of the path.
bool ObjectFilter::perform(const std::shared_ptr<ObjectContainer>& object, const struct stat& status) const
{
    switch (m_kind) {
    case ValidFile:
        return S_ISREG(status.st_mode);
    case SizeLimit:
        return static_cast<unsigned long long>(status.st_size) <= m_maxFileSize;
    default:
        // The readable-file test keeps its own look-up: it asks what this process, not the
        // peer the file was opened for, may read.
        return perform(object);
    }
}

void ObjectFilterList::construct(const Poco::SharedPtr<ScanProfile>& profile, ScanProfile::EngineSection section)
{
    m_filters.clear();
    if (profile.isNull())
        throw Poco::NullPointerException("no scan profile for the object filters");
    if (!profile->isActive()) {
        // An empty list would admit everything, so an inactive profile needs one filter that
        // refuses.
        m_filters.push_back(std::make_shared<ObjectFilter>(false));
        return;
    }
    // The valid-file test stands first, so in hasPassed the later tests see only objects that
    // passed it.
    m_filters.push_back(std::make_shared<ObjectFilter>());
    // User id 0 gets no readable-file test. The variable's type matters too, as it picks the user
    // id constructor below.
    const unsigned int uid = currentUserId();
    if (uid != 0)
        m_filters.push_back(std::make_shared<ObjectFilter>(uid));
    // A maximum of 0 means no limit, so no filter is added.
    if (const unsigned long long maxSize = profile->maxFileSize(); maxSize != 0)
        m_filters.push_back(std::make_shared<ObjectFilter>(maxSize));
    if (const std::string paths = profile->excludePaths(); !paths.empty())
        m_filters.push_back(std::make_shared<ObjectFilter>(paths, false));
    if (const std::string masks = profile->excludeMasks(); !masks.empty())
        m_filters.push_back(std::make_shared<ObjectFilter>(masks));
    if (profile->fileTypes(section))
        m_filters.push_back(std::make_shared<ObjectFilter>(ScanProfile::exec, profile->fileExcludeExtensions(section)));
}

// Stops at the first refusal and answers a null pointer, so the caller must test the result before
// using it.
std::shared_ptr<ObjectContainer> ObjectFilterList::hasPassed(const std::string& path) const
{
    auto object = std::make_shared<ObjectContainer>(path);
    for (const auto& filter : m_filters) {
        if (!filter->perform(object))
            return nullptr;
    }
    return object;
}

// Together with filePassed this covers the whole list; an object has passed only when both say so.
bool ObjectFilterList::namePassed(const std::shared_ptr<ObjectContainer>& object) const
{
    for (const auto& filter : m_filters) {
        if (!filter->aboutFile() && !filter->perform(object))
            return false;
    }
    return true;
}

bool ObjectFilterList::filePassed(const std::shared_ptr<ObjectContainer>& object, const struct stat& status) const
{
    for (const auto& filter : m_filters) {
        if (filter->aboutFile() && !filter->perform(object, status))
            return false;
    }
    return true;
}

void PreObject::add(PreFunctionality step)
{
    m_steps.insert(step);
}

void PreObject::setTimeStampFormat(const std::string& format)
{
    m_format = format;
}

namespace {

// The MD5 sum of the file behind the descriptor, read through the descriptor's own entry
// in /proc: the very file, never a second lookup of its path (which might name a FIFO or
// another user's file by now).
void md5Through(ObjectContainer& object, int descriptor)
{
    // The object's path is swapped for the call because createMD5 gets no other hint of what to
    // read. Descriptor 7 becomes "/proc/self/fd/7"; opening that entry starts at offset 0 and
    // leaves the position of the caller's descriptor alone.
    const std::string path = object.filePath();
    object.setFilePath("/proc/self/fd/" + std::to_string(descriptor));
    object.createMD5();
    object.setFilePath(path);
}

} // namespace

// A descriptor of 0 or more is read but stays the caller's to close; with a negative one the file
// is opened here for the sum.
void PreObject::perform(std::shared_ptr<ObjectContainer>& object, int descriptor) const
{
    for (const auto step : m_steps) {
        if (step == MD5Sum) {
            if (descriptor >= 0) {
                md5Through(*object, descriptor);
                continue;
            }
            // O_NONBLOCK keeps the open from waiting for a writer if the path names a FIFO. The
            // type is then checked on the descriptor, so the file tested is the file read. If
            // either step fails, the object goes on without a new sum.
            const int fd = ::open(object->filePath().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                md5Through(*object, fd);
            if (fd >= 0)
                ::close(fd);
        } else if (step == TimeStamp) {
            object->createTimeStamp(m_format);
        }
    }
}

// An MD5 step is passed over here; the time stamp is the one step carried out.
void PreObject::performRemote(std::shared_ptr<ObjectContainer>& object) const
{
    if (m_steps.count(TimeStamp))
        object->createTimeStamp(m_format);
}

} // namespace VELTRA
