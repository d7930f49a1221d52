// The management-server address dialog against the real client daemon under a temporary
// root whose hqs.cfg names the server: the tray's configuration, refreshed by the message
// worker as in the tray, fills the dialog with the configured address and port (443 when
// none is given). Whom the dialog lets change the address is whom the daemon takes
// "CHANGEHQS" from: for each user, OK is offered exactly when the daemon, asked by that
// user, rewrites hqs.cfg.
#include "qtcommon/MessageWorker.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlclientui-notifier/ChangeHQSDialog.h"
#include "vlclientui-notifier/NotifierResources.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace {

constexpr int WaitMs = 20000;

class ChangeHQSEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNotifierResources();
        DaemonTest::WriteLoggingConfig(root);
        // Users reach the daemon's socket below the root.
        for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra"}) {
            std::filesystem::create_directories(root(dir));
            ::chmod(root(dir).c_str(), 0755);
        }
    }
    void TearDown() override { EXPECT_EQ(daemon.Terminate(), 0); }

    // The tray's configuration once the worker has read the daemon's.
    std::shared_ptr<VELTRA::ConfigSetting> TrayConfig()
    {
        auto config = std::make_shared<VELTRA::ConfigSetting>();
        config->BusinessClientProbe([] { return true; });
        MessageWorker::Options options;
        options.socketPath = daemon.SocketPath();
        options.refreshIntervalMs = 100;
        MessageWorker worker(config, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, options);
        int announced = 0;
        QObject::connect(&worker, &MessageWorker::signal_configuration_received, &worker,
                         [&](MessageWorker::SettingChangedType type) {
                             if (type == MessageWorker::SettingChangedConfig)
                                 ++announced;
                         });
        EXPECT_TRUE(QTest::qWaitFor([&] { return announced >= 2; }, WaitMs));
        return config;
    }
    QString Field(ChangeHQSDialog& dialog, const char* name)
    {
        auto* field = dialog.findChild<QLineEdit*>(name);
        EXPECT_NE(field, nullptr) << name;
        return field ? field->text() : QString();
    }

    VeltraTesting::TempRoot root;
    DaemonTest::Daemon daemon{root};
};

TEST_F(ChangeHQSEndToEnd, TheDialogShowsTheConfiguredServer)
{
    struct Case {
        const char* configured;
        const char* address;
        const char* port;
    };
    for (const Case& c : {Case{"hqs.example.com:8443", "hqs.example.com", "8443"},
                          Case{"hqs.example.com", "hqs.example.com", "443"}}) {
        SCOPED_TRACE(c.configured);
        root.writeFile("/etc/veltra/hqs.cfg", std::string("MainHQS = ") + c.configured + "\nToken = secret\n");
        ::chmod(root("/etc/veltra/hqs.cfg").c_str(), 0600);
        ASSERT_TRUE(daemon.Start());
        ChangeHQSDialog dialog(TrayConfig(), nullptr, ChangeHQSDialog::Options{daemon.SocketPath(), true});
        EXPECT_EQ(Field(dialog, "HQSAddresslineEdit"), c.address);
        EXPECT_EQ(Field(dialog, "HQSPortlineEdit"), c.port);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, WaitMs));
        VeltraQtTesting::SaveScreenshot(&dialog, QString::fromLatin1(c.port));
        ASSERT_EQ(daemon.Terminate(), 0);
    }
    ASSERT_TRUE(daemon.Start());
}

TEST_F(ChangeHQSEndToEnd, OkIsOfferedExactlyToTheUsersTheDaemonTakesTheChangeFrom)
{
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = hqs.example.com:443\n");
    ::chmod(root("/etc/veltra/hqs.cfg").c_str(), 0600);
    ASSERT_TRUE(daemon.Start());
    for (const uid_t user : {uid_t(0), uid_t(1000), uid_t(65534)}) {
        SCOPED_TRACE(user);
        const std::string wanted = "moved-" + std::to_string(user) + ".example.com:443";
        DaemonTest::RequestAs(daemon.SocketPath(), "CHANGEHQS\n" + wanted, user);
        // The daemon ends the connection once it has handled the request.
        std::ifstream file(root("/etc/veltra/hqs.cfg"));
        const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const bool taken = stored.find(wanted) != std::string::npos;
        ChangeHQSDialog dialog(std::make_shared<VELTRA::ConfigSetting>(), nullptr,
                               ChangeHQSDialog::Options{daemon.SocketPath(), ChangeHQSDialog::MayChangeServer(user)});
        auto* ok = dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
        EXPECT_EQ(ok->isEnabled(), taken) << "the dialog's rule is not the daemon's";
        EXPECT_EQ(ChangeHQSDialog::MayChangeServer(user), user == 0);
    }
}

} // namespace
