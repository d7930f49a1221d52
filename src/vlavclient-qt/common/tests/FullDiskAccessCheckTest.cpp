// The Full Disk Access check with the probe's answer given and a recording opener: no
// window while access is granted; otherwise the message box, whose buttons open the
// privacy settings' list or the help page, and the caller never goes on.
#include "vlavclientqt/FullDiskAccessCheck.h"

#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

class RecordingOpener : public ISystemOpener {
public:
    bool Has(Place) const override { return true; }
    void Open(Place place) override { opened.push_back(place); }
    void OpenUrl(const std::string& url) override { urls.push_back(url); }
    std::vector<Place> opened;
    std::vector<std::string> urls;
};

// What the box showed, and the button the user pressed ("" closes it with Escape).
struct Seen {
    bool shown = false;
    QString title, text;
    QStringList buttons;
};

void AnswerWith(const char* button, Seen& seen)
{
    QTimer::singleShot(0, [button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        VeltraQtTesting::SaveScreenshot(box, "box");
        if (*button)
            box->findChild<QPushButton*>(button)->click();
        else
            box->reject();
    });
}

TEST(FullDiskAccessCheck, GrantedAccessGoesOnWithoutAWindow)
{
    RecordingOpener opener;
    Seen seen;
    AnswerWith("", seen);
    EXPECT_TRUE(FullDiskAccessCheck::CheckStatus([] { return true; }, opener));
    QApplication::processEvents();
    EXPECT_FALSE(seen.shown);
    EXPECT_TRUE(opener.opened.empty());
}

TEST(FullDiskAccessCheck, MissingAccessAsksTheUserAndNeverGoesOn)
{
    struct Case {
        const char* button;
        std::vector<ISystemOpener::Place> opened;
        std::size_t urls;
    };
    const Case cases[] = {{"grantButton", {ISystemOpener::Place::FullDiskAccessList}, 0},
                          {"helpButton", {}, 1},
                          {"", {}, 0}};
    for (const auto& c : cases) {
        RecordingOpener opener;
        Seen seen;
        AnswerWith(c.button, seen);
        int probes = 0;
        EXPECT_FALSE(FullDiskAccessCheck::CheckStatus([&] { return ++probes, false; }, opener)) << c.button;
        EXPECT_EQ(probes, 1);
        ASSERT_TRUE(seen.shown) << c.button;
        EXPECT_EQ(seen.title, "Full Disk Access is not granted");
        EXPECT_EQ(seen.text, "To fully protect your Mac, please grant Veltra Veltra Zizadedud Full Disk Access");
        EXPECT_TRUE(seen.buttons.contains("Help") && seen.buttons.contains("Grant Access"));
        EXPECT_EQ(opener.opened, c.opened) << c.button;
        ASSERT_EQ(opener.urls.size(), c.urls) << c.button;
        if (c.urls) {
            EXPECT_EQ(opener.urls[0].rfind("https://", 0), 0u) << opener.urls[0];
        }
    }
}

// On Linux there is no grant to miss: the product's check always goes on.
TEST(FullDiskAccessCheck, LinuxAlwaysGoesOn)
{
    Seen seen;
    AnswerWith("", seen);
    EXPECT_TRUE(FullDiskAccessCheck::CheckStatus());
    QApplication::processEvents();
    EXPECT_FALSE(seen.shown);
}

} // namespace
