#include "common/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, DecodesValidUtf8)
{
    EXPECT_EQ(TextCodec::decodeDeviceName("Boiler-3"), "Boiler-3");
    EXPECT_EQ(TextCodec::decodeDeviceName("\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F\xAC"), QString::fromUtf8("보일러"));
}

TEST(TextCodec, NameCutInsideAMultiByteCharacterStillShows)
{
    // "보일" followed by the first two bytes of "러".
    const QByteArray cut("\xEB\xB3\xB4\xEC\x9D\xBC\xEB\x9F");
    EXPECT_EQ(TextCodec::decodeDeviceName(cut), QString::fromUtf8("보일"));
    // Only the first byte of the second character.
    EXPECT_EQ(TextCodec::decodeDeviceName("\xEB\xB3\xB4\xEC"), QString::fromUtf8("보"));
}

TEST(TextCodec, HopelessBytesGiveAnEmptyName)
{
    EXPECT_EQ(TextCodec::decodeDeviceName("\xFF\xFF\xFF\xFF\xFF"), QString());
    EXPECT_EQ(TextCodec::decodeDeviceName(""), QString());
    EXPECT_FALSE(TextCodec::decodeUtf8Strict("\xC3").has_value());
}
