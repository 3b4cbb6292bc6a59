/*
 * Checks that each TreeImageList index from 0 up to count draws its own well-filled 16 by 16
 * picture and has a non-null icon, while icon() is null at 6 and at -1.
 */
#include "monitor/organisation/windows/TreeImageList.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

TEST(TreeImageList, EveryIndexHasItsOwnPicture)
{
    QSet<QByteArray> seen;
    for (int index = 0; index < TreeImageList::count; ++index) {
        const QImage image = TreeImageList::pixmap(index, 16).toImage();
        ASSERT_EQ(image.size(), QSize(16, 16)) << index;
        int painted = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        // More than 40 of the 256 pixels must have some alpha, so a picture that is only a dot or
        // a thin line fails.
        EXPECT_GT(painted, 40) << "index " << index << " is nearly empty at 16 px";
        // The raw pixel bytes are the key, so two indexes drawing identical pixels give equal
        // arrays and the later one is reported.
        const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(seen.contains(bytes)) << "index " << index << " looks like another";
        seen.insert(bytes);
        EXPECT_FALSE(TreeImageList::icon(index).isNull());
    }
    EXPECT_TRUE(TreeImageList::icon(6).isNull());
    EXPECT_TRUE(TreeImageList::icon(-1).isNull());
}
