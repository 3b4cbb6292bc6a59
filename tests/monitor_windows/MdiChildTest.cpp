/*
 * Checks that a tool button made by MdiChild gives screen readers its current caption, so changing
 * the caption changes the spoken name.
 */
#include "monitor/organisation/windows/MdiChild.h"

#include "tests/support/SpokenName.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

TEST(MdiChildTest, AToolButtonIsAnnouncedByTheCaptionItShowsNow)
{
    QWidget panel;
    QPushButton *button = MdiChild::toolButton(&panel, "Start", 8, 73);
    EXPECT_EQ(spokenName(button), "Start");
    button->setText("Stop");
    EXPECT_EQ(spokenName(button), "Stop") << "a caption that changes is the name a screen reader says";
}
