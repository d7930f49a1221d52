#pragma once
// Decides from a scan profile whether a file is to be scanned at all (ObjectFilterList,
// one ObjectFilter per rule) and prepares the result object with the extra facts the
// profile asks for (PreObject: MD5 sum, time stamp).
#include "vlavcommon/ObjectContainer.h"
#include "vlavcommon/ScanProfile.h"

#include <Poco/Logger.h>
#include <Poco/SharedPtr.h>
#include <Poco/StringTokenizer.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VELTRA {

// One test; the kind is chosen by the constructor. Immutable after construction, so one
// filter may be asked from several threads at once.
class ObjectFilter {
public:
    enum Kind : uint32_t {
        FixedAnswer = 0,
        ValidFile = 1,
        ReadableFile = 2,
        SizeLimit = 3,
        ExcludedPaths = 4,
        ExcludedMasks = 5,
        ExcludedExtensions = 8,
    };

    // Admits an object exactly when `pass` is true.
    explicit ObjectFilter(bool pass);
    // Admits regular files that exist.
    ObjectFilter();
    // The same as ObjectFilter(); both arguments are ignored.
    ObjectFilter(bool, unsigned long long);
    // Admits files that can be read; the user id is kept but not used by the test.
    explicit ObjectFilter(unsigned int uid);
    // Admits files of at most `maxFileSize` bytes.
    explicit ObjectFilter(unsigned long long maxFileSize);
    // Refuses paths below any of the comma-separated folders (the flag is ignored).
    ObjectFilter(const std::string& paths, bool);
    ObjectFilter(const char* paths, bool flag) : ObjectFilter(std::string(paths), flag) {}
    // Refuses files whose name matches one of the comma-separated wildcard masks.
    explicit ObjectFilter(const std::string& masks);
    explicit ObjectFilter(const char* masks) : ObjectFilter(std::string(masks)) {}
    // Refuses paths whose text after the first "." is one of the colon-separated extensions.
    ObjectFilter(ScanProfile::FileTypes, const std::string& extensions);
    virtual ~ObjectFilter();

    // True when the object is admitted.
    bool perform(const std::shared_ptr<ObjectContainer>& object) const;
    // The same for a file already opened, of which `status` is the status: the type and
    // size tests use it instead of looking the path up again.
    bool perform(const std::shared_ptr<ObjectContainer>& object, const struct stat& status) const;
    // Whether the test is about the file itself (its type, rights or size) rather than
    // about its name.
    bool aboutFile() const { return m_kind == ValidFile || m_kind == ReadableFile || m_kind == SizeLimit; }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
    bool m_answer = false;
    unsigned int m_uid = 0;
    unsigned long long m_maxFileSize = 0;
    std::shared_ptr<Poco::StringTokenizer> m_paths;
    std::shared_ptr<Poco::StringTokenizer> m_masks;
    std::set<std::string> m_extensions;
    Poco::Logger& m_logger;
};

// The filters one profile asks for, asked in order.
class ObjectFilterList {
public:
    ObjectFilterList() = default;
    virtual ~ObjectFilterList() = default;

    // Replaces the filters by those `profile` asks for; an empty profile throws
    // Poco::NullPointerException after the old filters were removed.
    void construct(const Poco::SharedPtr<ScanProfile>& profile, ScanProfile::EngineSection section);
    // A new result object for `path` when every filter admits it, else an empty pointer.
    std::shared_ptr<ObjectContainer> hasPassed(const std::string& path) const;
    // hasPassed in two halves, for a scan that opens the file in between: the tests of the
    // name, which look nothing up (so a path they refuse is never opened), then the tests
    // of the file opened, from its status.
    bool namePassed(const std::shared_ptr<ObjectContainer>& object) const;
    bool filePassed(const std::shared_ptr<ObjectContainer>& object, const struct stat& status) const;

    const std::vector<std::shared_ptr<ObjectFilter>>& filters() const { return m_filters; }

    // The real user id the readable-file rule is decided by; replaceable in tests.
    static unsigned int (*currentUserId)();

private:
    std::vector<std::shared_ptr<ObjectFilter>> m_filters;
};

// The pre-scan steps applied to every object before an engine sees it.
class PreObject {
public:
    enum PreFunctionality { MD5Sum = 0, TimeStamp = 1 };

    PreObject() = default;
    virtual ~PreObject() = default;

    // Adding a step that is already there changes nothing.
    void add(PreFunctionality step);
    void setTimeStampFormat(const std::string& format);
    // Applies the steps in ascending value order (the MD5 sum before the time stamp). The
    // MD5 sum is taken of the file behind `descriptor` when one is given (the file that was
    // checked and is scanned, not whatever its path names by now); without one, of the
    // object's file when that is a regular file.
    void perform(std::shared_ptr<ObjectContainer>& object, int descriptor = -1) const;
    // The steps for a remote client's object: its path names no local file, so no MD5 sum.
    void performRemote(std::shared_ptr<ObjectContainer>& object) const;

    const std::set<PreFunctionality>& steps() const { return m_steps; }
    const std::string& timeStampFormat() const { return m_format; }

private:
    std::set<PreFunctionality> m_steps;
    std::string m_format;
};

} // namespace VELTRA
