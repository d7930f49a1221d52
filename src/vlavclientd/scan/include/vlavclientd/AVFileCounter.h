#pragma once
// AVFileCounter: the client daemon's file counter of one scan job. It sends the running
// total to the daemon's own command socket as TOTALFILECOUNT (job id, line feed, count)
// every hundred files and once at the end; a message the daemon does not take is lost.
#include "vlavscan/FileCounter.h"

#include <string>

class AVFileCounter : public VELTRA::FileCounter {
public:
    // `commandSocketPath`: the daemon's command socket (empty: the default path).
    explicit AVFileCounter(std::string commandSocketPath);

    void set_profile(const std::string& jobId) { m_jobId = jobId; }
    const std::string& profile() const { return m_jobId; }

    void onDone(unsigned long long& total) override;

protected:
    ~AVFileCounter() override;

private:
    std::string m_commandSocketPath;
    std::string m_jobId;
};
