#pragma once
// UpdateStatusSetting: the condensed outcome of the last updates as the front ends show
// it (versions of engine A and B, time of the last successful update, status code).
// A plain value object without a lock: a program that shares one between threads
// serialises the accesses itself.
#include <string>

namespace VELTRA {

class UpdateStatusSetting {
public:
    std::string SigsUpToDate() const { return m_sigsUpToDate; }
    void SigsUpToDate(std::string value) { m_sigsUpToDate = std::move(value); }
    std::string ClientSigUpdate() const { return m_clientSigUpdate; }
    void ClientSigUpdate(std::string value) { m_clientSigUpdate = std::move(value); }
    std::string LastUpdateDB() const { return m_lastUpdateDB; }
    void LastUpdateDB(std::string value) { m_lastUpdateDB = std::move(value); }
    std::string VersionEngineA() const { return m_versionEngineA; }
    void VersionEngineA(std::string value) { m_versionEngineA = std::move(value); }
    std::string VersionEngineB() const { return m_versionEngineB; }
    void VersionEngineB(std::string value) { m_versionEngineB = std::move(value); }
    int StatusUpdateDB() const { return m_statusUpdateDB; }
    void StatusUpdateDB(int value) { m_statusUpdateDB = value; }

private:
    std::string m_sigsUpToDate;
    std::string m_clientSigUpdate;
    std::string m_lastUpdateDB;
    std::string m_versionEngineA;
    std::string m_versionEngineB;
    int m_statusUpdateDB = 0;
};

} // namespace VELTRA
