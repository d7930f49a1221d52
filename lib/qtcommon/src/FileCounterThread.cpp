#include "qtcommon/FileCounterThread.h"

FileCounterThread::FileCounterThread(QObject* parent) : FileWalkerThread(parent) {}

FileCounterThread::~FileCounterThread()
{
    // The walk calls this class's operations: it must end before they go.
    Stop();
    wait();
}

bool FileCounterThread::PreWalkCheck()
{
    m_count = 0;
    return true;
}

void FileCounterThread::Visit(const std::string&)
{
    const std::uint64_t count = ++m_count;
    emit signal_updateFileCount(count);
}

void FileCounterThread::FinishWalk() { emit signal_countFinished(m_count.load()); }
