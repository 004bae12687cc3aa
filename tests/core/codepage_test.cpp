/*
 * Tests the code-page conversions: which text Windows-1252 can hold, encoding and decoding with
 * '?' for what a page lacks, and that every byte of each single-byte page survives decoding and
 * re-encoding.
 */
#include "core/codepage.h"

#include <gtest/gtest.h>

using namespace talvera::codepage;

// Accents, dashes, curly quotes and the euro sign are held. Greek, emoji and Turkish letters are
// not.
TEST(Codepage, Win1252HoldsPortugueseTextAndItsPunctuationOnly)
{
    EXPECT_TRUE(win1252Holds(QString::fromUtf8("AIH´s específica — “Maceió” € ção")));
    for (const char* foreign : {"Ω", "😀", "ğ"})
        EXPECT_FALSE(win1252Holds(QString::fromUtf8(foreign))) << foreign;
}

TEST(Codepage, RoundTripAndReplacement)
{
    const QString text = QString::fromUtf8("São João – “´” €");
    const QByteArray bytes = toWin1252(text);
    EXPECT_EQ(bytes, QByteArray("S\xE3o Jo\xE3o \x96 \x93\xB4\x94 \x80"));
    EXPECT_EQ(fromWin1252(bytes), text);
    // Each character that cannot be held becomes one '?'. The emoji, two UTF-16 units, also gives
    // a single '?'.
    EXPECT_EQ(toWin1252(QString::fromUtf8("a😀Ωb")), QByteArray("a??b"));
}

TEST(Codepage, EverySingleBytePageRoundTripsItsBytes)
{
    // All 256 byte values, each decoding to exactly one character.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    for (const CodePage page : {CodePage::Dos850, CodePage::Dos437, CodePage::Windows1252, CodePage::Latin1}) {
        SCOPED_TRACE(static_cast<int>(page));
        const QString text = decode(all, page);
        ASSERT_EQ(text.size(), 256);
        // Windows-1252 gives back '?' for its five unassigned bytes, the ones checked below. Every
        // other page gives all 256 bytes back unchanged.
        EXPECT_EQ(encode(text, page), page == CodePage::Windows1252 ? QByteArray(all).replace('\x81', '?')
                                                                          .replace('\x8D', '?')
                                                                          .replace('\x8F', '?')
                                                                          .replace('\x90', '?')
                                                                          .replace('\x9D', '?')
                                                                    : all);
    }
    // The letters the DOS pages share, and the box-drawing byte 850 has where 437 has a letter.
    EXPECT_EQ(decode("\x80\x87\x90\xA0", CodePage::Dos850), QString::fromUtf8("ÇçÉá"));
    EXPECT_EQ(decode("\xC7\xB5", CodePage::Dos850), QString::fromUtf8("ÃÁ"));
    EXPECT_EQ(decode("\xC7\xB5", CodePage::Dos437), QString::fromUtf8("╟╡"));
    // Windows-1252's five unassigned bytes pass through as their own numbers
    // but are not characters the page holds.
    EXPECT_EQ(fromWin1252("\x81\x9D"), QString::fromUtf8("\u0081\u009D"));
    EXPECT_FALSE(win1252Holds(QString::fromUtf8("\u0081")));
    // The unheld Ω becomes '?', while ã is kept.
    EXPECT_EQ(heldInWin1252(QString::fromUtf8("São Ω")), QString::fromUtf8("São ?"));
}
