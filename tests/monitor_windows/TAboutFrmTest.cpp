/*
 * Checks the about box: its version label, title and fixed size, that its close button hides it,
 * and that an empty version leaves only the word.
 */
#include "monitor/diagnostics/windows/TAboutFrm.h"

#include "tests/monitor_windows/Screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

TEST(AboutBox, ShowsTheCompiledInVersion)
{
    TAboutFrm about;
    EXPECT_EQ(about.lblVersion->text(), "Version 2.3.0.0");
    EXPECT_EQ(about.windowTitle(), "About Corvanel");
    EXPECT_EQ(about.size(), QSize(427, 258));
    about.show();
    EXPECT_TRUE(saveScreenshot(about, "about-box.png"));
    about.FlatSpeedButton2->click();
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutBox, NoVersionShowsTheWordAlone)
{
    TAboutFrm about(nullptr, QString());
    EXPECT_EQ(about.lblVersion->text(), "Version ");
}
