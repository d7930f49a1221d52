// The display options page on the offscreen platform: where each control's value goes.
#include "vlavclientqt/UIOptionPage.h"

#include "testing/gui/QtTesting.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontComboBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// Every test gets a new configuration and page. The configuration is declared first because
// members are initialised in that order and the page takes it.
class UIOptionPageTest : public ::testing::Test {
protected:
    // Looks a control up by its object name, so renaming one in the form breaks these tests.
    template <typename T>
    T* child(const char* name)
    {
        T* object = page.findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    UIOptionPage page{config, nullptr};
};

TEST_F(UIOptionPageTest, StartsWithTheProductsValues)
{
    EXPECT_EQ(child<QComboBox>("tabclosecomboBox")->currentText(), "Manually");
    EXPECT_EQ(child<QComboBox>("tabdisplaycomboBox")->currentText(), "Off");
    EXPECT_EQ(child<QSpinBox>("spinBox")->value(), 14);
    EXPECT_EQ(child<QSpinBox>("notifytimeoutspinBox")->value(), 10);
    EXPECT_EQ(child<QSpinBox>("spinBox")->minimum(), 12);
    EXPECT_EQ(child<QSpinBox>("spinBox")->maximum(), 20);
    EXPECT_EQ(child<QFontComboBox>("fontComboBox")->objectName(), "fontComboBox");
    // The page does not copy its start values into the configuration, so the defaults on both
    // sides have to agree.
    EXPECT_FALSE(config->TabCloseAuto());
    EXPECT_FALSE(config->TabDisplayInfo());
    page.show();
    VeltraQtTesting::SaveScreenshot(&page, "start");
}

TEST_F(UIOptionPageTest, TheTabOptionsGoToTheConfigurationAndTheRestToTheWindow)
{
    auto* close = child<QComboBox>("tabclosecomboBox");
    // Emitted by hand, as setCurrentIndex would not fire activated.
    emit close->activated(1);
    EXPECT_TRUE(config->TabCloseAuto());
    emit close->activated(0);
    EXPECT_FALSE(config->TabCloseAuto());
    emit child<QComboBox>("tabdisplaycomboBox")->activated(1);
    EXPECT_TRUE(config->TabDisplayInfo());

    QSignalSpy sizes(&page, &UIOptionPage::signal_fontsize_changed);
    auto* size = child<QSpinBox>("spinBox");
    // Three steps up from 14 give 15, 16 and 17, with one signal for each.
    for (int i = 0; i < 3; ++i)
        size->stepUp();
    ASSERT_EQ(sizes.count(), 3);
    EXPECT_EQ(sizes[0][0].toInt(), 15);
    EXPECT_EQ(sizes[2][0].toInt(), 17);

    QSignalSpy times(&page, &UIOptionPage::signal_notifytimeout_changed);
    // Both ends of the range. Each call changes the value, from 10 to 0 and then to 60, as
    // valueChanged stays silent for an equal one.
    child<QSpinBox>("notifytimeoutspinBox")->setValue(0);
    child<QSpinBox>("notifytimeoutspinBox")->setValue(60);
    ASSERT_EQ(times.count(), 2);
    EXPECT_EQ(times[0][0].toInt(), 0);
    EXPECT_EQ(times[1][0].toInt(), 60000);

    QSignalSpy fonts(&page, &UIOptionPage::signal_font_changed);
    // Calling the slot directly keeps the result independent of the fonts installed, since
    // family() returns the requested name.
    page.slot_font_changed(QFont("DejaVu Serif"));
    ASSERT_EQ(fonts.count(), 1);
    EXPECT_EQ(fonts[0][0].value<QFont>().family(), "DejaVu Serif");
}

} // namespace
