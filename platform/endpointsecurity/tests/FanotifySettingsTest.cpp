/*
 * Checks how FanotifySettings::FromConfiguration turns a Poco configuration into settings, first
 * from an empty map and then from one that sets keys as strings. Each test builds its own TempRoot
 * and map, so no keys carry over between them.
 */
#include "endpointsecurity/FanotifyPort.h"
#include "testing/TempRoot.h"

#include <Poco/Util/MapConfiguration.h>

#include <gtest/gtest.h>

using namespace VELTRA::ESPort;

TEST(FanotifySettingsTest, DefaultsProtectTheRootAndNeverHoldTheScanServer)
{
    VeltraTesting::TempRoot root;
    // The AutoPtr takes over the new object's initial reference, so no release call is needed.
    Poco::AutoPtr<Poco::Util::MapConfiguration> config(new Poco::Util::MapConfiguration);
    const auto settings = FanotifySettings::FromConfiguration(*config);
    EXPECT_EQ(settings.protectedPaths, std::vector<std::string>{root("/")});
    EXPECT_EQ(settings.mutedExecutables, std::vector<std::string>{root("/usr/sbin/vlavserver")});
    EXPECT_EQ(settings.codeSigningTable, root("/etc/veltra/codesigning.table"));
    EXPECT_EQ(settings.answerDeadlineMilliseconds, FanotifySettings::DefaultAnswerDeadlineMilliseconds);
    EXPECT_EQ(settings.maxOpenAuthorisations, FanotifySettings::DefaultMaxOpenAuthorisations);
    EXPECT_TRUE(settings.allowEmptyFiles);
}

TEST(FanotifySettingsTest, NumberedListsKeepTheirNumbersOrder)
{
    VeltraTesting::TempRoot root;
    Poco::AutoPtr<Poco::Util::MapConfiguration> config(new Poco::Util::MapConfiguration);
    // Number 10 is set before 2 and also sorts before it as text, so only numeric ordering yields
    // /home, then /srv.
    config->setString("Fanotify.ProtectedPaths.10", "/srv");
    config->setString("Fanotify.ProtectedPaths.2", "/home");
    // An empty entry is dropped, leaving two paths from three keys.
    config->setString("Fanotify.ProtectedPaths.3", "");
    config->setString("Fanotify.MutedExecutables.1", "/opt/backup/bin/");
    config->setString("Fanotify.CodeSigningTable", "/etc/table");
    config->setString("Fanotify.AnswerDeadlineMilliSeconds", "5000");
    config->setString("Fanotify.MaxOpenAuthorisations", "64");
    config->setString("Fanotify.MaxRememberedAnswers", "10");
    config->setString("Fanotify.AllowEmptyFiles", "false");
    const auto settings = FanotifySettings::FromConfiguration(*config);
    EXPECT_EQ(settings.protectedPaths, (std::vector<std::string>{root("/home"), root("/srv")}));
    // Configured entries are added after the built-in one, not in place of it. Unlike the
    // protected paths, /opt/backup/bin/ is expected exactly as written, without root().
    EXPECT_EQ(settings.mutedExecutables,
              (std::vector<std::string>{root("/usr/sbin/vlavserver"), "/opt/backup/bin/"}));
    EXPECT_EQ(settings.codeSigningTable, "/etc/table");
    EXPECT_EQ(settings.answerDeadlineMilliseconds, 5000u);
    EXPECT_EQ(settings.maxOpenAuthorisations, 64u);
    EXPECT_EQ(settings.maxRememberedAnswers, 10u);
    EXPECT_FALSE(settings.allowEmptyFiles);
}
