// Conversions between code pages and Unicode. Each single-byte page is read
// once from the system's conversion library into two tables (byte to
// character, character to byte): the hot paths (every text of a Windows-1252
// connection, every field of an import) then convert without a library call.

#include "core/codepage.h"

#include <QSysInfo>

#include <array>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace talvera::codepage {

namespace {

struct Table {
    std::array<char16_t, 256> toUnicode{};
    // The byte of each character of the basic plane, 0 where the page has
    // none (the NUL character is handled before the table is asked).
    std::array<unsigned char, 0x10000> fromUnicode{};
};

constexpr char16_t kUnassigned = 0xFFFF;

#ifdef _WIN32
unsigned windowsCodePage(CodePage page)
{
    switch (page) {
    case CodePage::Dos850: return 850;
    case CodePage::Dos437: return 437;
    case CodePage::Windows1252: return 1252;
    default: return 28591;
    }
}

// The character of one byte, or kUnassigned. Windows gives the unassigned
// bytes of 1252 their own number as a control character; those are
// unassigned here, as the C library's tables have them.
char16_t characterOf(CodePage page, unsigned char byte)
{
    const char in = static_cast<char>(byte);
    wchar_t out = 0;
    if (MultiByteToWideChar(windowsCodePage(page), MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1)
        return kUnassigned;
    if (page == CodePage::Windows1252 && out >= 0x80 && out < 0xA0)
        return kUnassigned;
    return static_cast<char16_t>(out);
}
#else
const char* iconvName(CodePage page)
{
    switch (page) {
    case CodePage::Dos850: return "CP850";
    case CodePage::Dos437: return "CP437";
    case CodePage::Windows1252: return "CP1252";
    default: return "ISO-8859-1";
    }
}

char16_t characterOf(iconv_t cd, unsigned char byte)
{
    char in = static_cast<char>(byte);
    char16_t out = 0;
    char* inPtr = &in;
    size_t inLeft = 1;
    auto* outPtr = reinterpret_cast<char*>(&out);
    size_t outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return kUnassigned;
    return out;
}
#endif

std::unique_ptr<Table> readTable(CodePage page)
{
    auto table = std::make_unique<Table>();
#ifdef _WIN32
    for (unsigned b = 0; b < 256; ++b)
        table->toUnicode[b] = characterOf(page, static_cast<unsigned char>(b));
#else
    // UTF-16 in this machine's byte order.
    iconv_t cd = iconv_open(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE",
                            iconvName(page));
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("The C library cannot convert from %s", iconvName(page));
    for (unsigned b = 0; b < 256; ++b)
        table->toUnicode[b] = characterOf(cd, static_cast<unsigned char>(b));
    iconv_close(cd);
#endif
    for (unsigned b = 0; b < 256; ++b) {
        const char16_t c = table->toUnicode[b];
        if (c == kUnassigned) {
            table->toUnicode[b] = static_cast<char16_t>(b);
            continue;
        }
        if (c != 0 && table->fromUnicode[c] == 0)
            table->fromUnicode[c] = static_cast<unsigned char>(b);
    }
    return table;
}

const Table& tableOf(CodePage page)
{
    static const std::unique_ptr<Table> tables[] = {readTable(CodePage::Dos850), readTable(CodePage::Dos437),
                                                    readTable(CodePage::Windows1252)};
    return *tables[static_cast<int>(page)];
}

bool singleByte(CodePage page)
{
    return page == CodePage::Dos850 || page == CodePage::Dos437 || page == CodePage::Windows1252;
}

// The byte of a character, or -1.
int byteOf(const Table& table, char16_t c)
{
    if (c == 0)
        return 0;
    const unsigned char b = table.fromUnicode[c];
    return b == 0 ? -1 : b;
}

} // namespace

QString decode(QByteArrayView bytes, CodePage page)
{
    if (page == CodePage::Utf8)
        return QString::fromUtf8(bytes);
    if (page == CodePage::Latin1)
        return QString::fromLatin1(bytes);
    const Table& table = tableOf(page);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* data = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        data[i] = QChar(table.toUnicode[static_cast<unsigned char>(bytes[i])]);
    return out;
}

QByteArray encode(QStringView text, CodePage page)
{
    if (page == CodePage::Utf8)
        return text.toUtf8();
    const Table* table = singleByte(page) ? &tableOf(page) : nullptr;
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const int b = table ? byteOf(*table, c) : (c <= 0xFF ? c : -1);
        out.append(b < 0 ? '?' : static_cast<char>(b));
        // A character outside the basic plane is one '?', not two.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return out;
}

bool holds(QStringView text, CodePage page)
{
    if (page == CodePage::Utf8)
        return true;
    const Table* table = singleByte(page) ? &tableOf(page) : nullptr;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (table ? byteOf(*table, c) < 0 : c > 0xFF)
            return false;
    }
    return true;
}

QString heldInWin1252(const QString& text)
{
    return win1252Holds(text) ? text : fromWin1252(toWin1252(text));
}

} // namespace talvera::codepage
