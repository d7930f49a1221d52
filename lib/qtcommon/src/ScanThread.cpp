#include "qtcommon/ScanThread.h"

#include "qtcommon/ScanServerOptions.h"
#include "vlutil/FileSystemDetect.h"

#include <QDebug>

const std::string ScanThread::ProfileName = "SOD";

namespace {

void RegisterTypes()
{
    qRegisterMetaType<uint64_t>("uint64_t");
    qRegisterMetaType<ScanThread::Result>("ScanThread::Result");
    qRegisterMetaType<VELTRA::ObjectContainer::TPtr>("VELTRA::ObjectContainer::TPtr");
}

bool IsDetection(VELTRA::ObjectContainer::State state)
{
    using R = VELTRA::ObjectContainer::ScanResult;
    return state == R::CURED || state == R::INFECTED || state == R::SUSPICIOUS;
}

// The states in which the scan server did not look at the file.
bool IsFailure(VELTRA::ObjectContainer::State state) { return state >= VELTRA::ObjectContainer::ScanResult::ERROR; }

} // namespace

ScanThread::ScanThread(QObject* parent) : ScanThread(nullptr, parent) {}

ScanThread::ScanThread(std::shared_ptr<VELTRA::ScanProfileSetting> profile, QObject* parent,
                       ScanThreadOptions options)
    : FileWalkerThread(parent)
    , m_client(options.socketPath, options.connectFailurePause)
    , m_profile(std::move(profile))
    , m_settings(std::move(options))
{
    RegisterTypes();
    if (m_profile)
        m_walkProfile = *m_profile;
}

ScanThread::~ScanThread()
{
    // The walk calls this class's operations: it must end before they go. A file in
    // progress ends with the scan server's answer or the socket's time-out.
    Stop();
    wait();
}

QString ScanThread::Code(Result result) { return QString::number(static_cast<int>(result)); }

bool ScanThread::RootOnBtrfs() { return FileSystemDetect("/").isBtrfsPath(); }

bool ScanThread::rootOnBtrfs() const { return m_settings.rootOnBtrfs ? *m_settings.rootOnBtrfs : RootOnBtrfs(); }

QStringList ScanThread::ProfileExclusions(const QStringList& builtIn, const VELTRA::ScanProfileSetting& profile,
                                          bool rootOnBtrfs)
{
    QStringList list = builtIn;
    for (const std::string& path : profile.ExcludePathList())
        list << QString::fromStdString(path);
    if (rootOnBtrfs) {
        // Snapshots repeat the whole file system; with system areas on, they are scanned.
        if (profile.CheckSystemAreaEnabled()) {
            list.removeOne(QStringLiteral("/.snapshots"));
            list.removeOne(QStringLiteral("/dev"));
        } else {
            list << QStringLiteral("/.snapshots") << QStringLiteral("/dev");
        }
    }
    list.removeDuplicates();
    return list;
}

void ScanThread::BeforeStart()
{
    if (m_profile)
        m_walkProfile = *m_profile;
}

std::string ScanThread::SetScanOptions()
{
    if (m_profile)
        m_walkProfile = *m_profile;
    return writeOptions(m_walkProfile);
}

std::string ScanThread::writeOptions(const VELTRA::ScanProfileSetting& profile)
{
    m_systemArea = profile.CheckSystemAreaEnabled();
    const QStringList exclusions = ProfileExclusions(BuiltInExclusions(), profile, rootOnBtrfs());
    SetExclusions(exclusions);
    std::vector<std::string> excluded;
    for (const QString& path : exclusions)
        excluded.push_back(path.toStdString());

    std::string replies;
    m_options.clear();
    bool asked = false;
    for (const auto& [key, value] : ScanServerOptions::FromProfile(profile, excluded)) {
        m_options.insert(QString::fromStdString(key), QString::fromStdString(value));
        // A scan server that did not answer the first request is not there: the other
        // requests would each wait for it in vain (the page calls this in the GUI thread).
        if (asked && replies.empty())
            continue;
        asked = true;
        replies += m_client.setValue(key, value, ProfileName);
    }
    return replies;
}

bool ScanThread::PreWalkCheck()
{
    if (m_client.runningEngines().empty()) {
        emit signal_scanjobDone(Code(Result::NoEngine));
        return false;
    }
    // An existing profile is refused, which is an answer all the same.
    if (m_client.newprofile(ProfileName).empty() || writeOptions(m_walkProfile).empty()) {
        emit signal_scanjobDone(Code(Result::ProfileFailed));
        return false;
    }
    if (m_systemArea) {
        emit signal_preScan(QStringLiteral("Boot sector"));
        slot_parseResult(m_client.scanBoot("#BootSector"));
    }
    return true;
}

void ScanThread::Visit(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    emit signal_scanFileChanged(file);
    const VELTRA::ObjectContainer::TPtr result = m_client.scan(path, ProfileName);
    if (!result) {
        emit signal_scanError(file, QString());
        return;
    }
    if (IsFailure(result->state()))
        emit signal_scanError(file, QString::fromStdString(result->toString()));
    slot_parseResult(result);
}

void ScanThread::FinishWalk() { emit signal_scanjobDone(Code(StopRequested() ? Result::Stopped : Result::Finished)); }

void ScanThread::slot_parseResult(VELTRA::ObjectContainer::TPtr result)
{
    if (!result || !IsDetection(result->state()))
        return;
    qDebug() << "Virus found :" << QString::fromStdString(result->toString());
    emit signal_receiveJobReport(result);
}

void ScanThread::slot_preScan(QString file) { emit signal_scanFileChanged(file); }
