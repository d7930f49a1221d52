#pragma once
// The program updater `vlupdater`: options, configuration ("Config/vlupdater.ini" beside
// the program's folder), logging, the pid file and the already-running check, the
// unscrambling of credentials, the restart after an installation, the result line and
// the exit codes (0 success, 70 failure, 75 another run active, 78 command line or
// start-up error).
//
// Credentials reach it on the command line or, so that `ps` does not show them, in the
// environment (VELTRA::ChildCredentials); its own restart passes them the second way.
// The command line is logged with every credential masked.
#include "vlupdater/UpdateLauncher.h"

#include <Poco/Logger.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/OptionSet.h>

#include <memory>
#include <string>
#include <vector>

namespace VlUpdater {

class UpdateApplication : public Poco::Util::Application {
public:
    static const std::string PidFile;      // "/var/run/veltra/vlupdater.pid" (below the installation root)
    static const std::string ConfigFile;   // "/../Config/vlupdater.ini", after the program's folder
    static const std::string Masked;       // "********"
    static const std::string HelpHeader;
    static const std::string HelpFooter;
    // The options whose values are credentials.
    static const std::vector<std::string> CredentialOptions;

    UpdateApplication();
    ~UpdateApplication() override;

    // initialize, main and uninitialize, with the updater's exit codes.
    int run() override;
    bool HelpRequested() const { return m_help; }
    UpdateLauncher& Launcher() { return *m_launcher; }

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const std::vector<std::string>& args) override;

    virtual bool UpdateSoftware();
    virtual bool RecallVlupdaterNeeded();
    virtual void DecryptCredentials();
    virtual void LaunchUpdater();
    virtual std::string CreateReport();

private:
    void HandleUsername(const std::string& name, const std::string& value);
    void HandlePassword(const std::string& name, const std::string& value);
    void HandleComponent(const std::string& name, const std::string& value);
    void HandleRegion(const std::string& name, const std::string& value);
    void HandleLanguage(const std::string& name, const std::string& value);
    void HandleHqsAddress(const std::string& name, const std::string& value);
    void HandleProxyHostname(const std::string& name, const std::string& value);
    void HandleProxyPort(const std::string& name, const std::string& value);
    void HandleProxyUsername(const std::string& name, const std::string& value);
    void HandleProxyPassword(const std::string& name, const std::string& value);
    void HandleCheckUpdateOnly(const std::string& name, const std::string& value);
    void HandleCredentialsEncrypted(const std::string& name, const std::string& value);
    void HandleRestartApplication(const std::string& name, const std::string& value);
    void HandleHelp(const std::string& name, const std::string& value);

    // Remembers an option for the log line, its value masked when it is a credential.
    void Note(const std::string& name, const std::string& value, bool takesValue = true);
    // Credentials handed over in the environment replace the options'.
    void TakeHandedOverCredentials();

    std::unique_ptr<UpdateLauncher> m_launcher;
    bool m_credentialsEncrypted = false;
    bool m_restartApplication = false;
    bool m_help = false;
    bool m_alreadyRunning = false;
    std::string m_pidFilePath;
    std::vector<std::string> m_loggedArguments;
    Poco::Logger& m_logger;
};

// The program's entry: options, then the run; returns the exit code.
int RunUpdater(int argc, char** argv);

} // namespace VlUpdater
