#pragma once
// FileCounterThread: a walk that only counts the files, so that the scan page can show how
// far the scan has come while both walk the same targets. Needs no scan server.
#include "qtcommon/FileWalkerThread.h"

#include <QtGlobal>

#include <cstdint>

class FileCounterThread : public FileWalkerThread {
    Q_OBJECT

public:
    explicit FileCounterThread(QObject* parent = nullptr);
    ~FileCounterThread() override;

    std::uint64_t Count() const { return m_count.load(); }

signals:
    // The running count, once per file.
    void signal_updateFileCount(qulonglong count);
    // The final count, also after a stop.
    void signal_countFinished(qulonglong count);

protected:
    bool PreWalkCheck() override;
    void Visit(const std::string& path) override;
    void FinishWalk() override;

private:
    std::atomic<std::uint64_t> m_count{0};
};
