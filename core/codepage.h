#pragma once
// Code pages: the single-byte pages of the files and databases the program
// meets (DOS 850 and 437 in Vorq's dBASE files, Windows-1252 in the databases
// and the spreadsheet file, Latin-1) and UTF-8, converted to and from Unicode.
// What each byte means is the system's conversion library's knowledge
// (iconv, or Windows' own tables), asked once per page.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace talvera::codepage {

enum class CodePage { Dos850, Dos437, Windows1252, Latin1, Utf8 };

// Bytes of the page as text. A byte the page leaves unassigned (five of
// Windows-1252's) stands for the character of the same number, so nothing is
// lost on the way through.
QString decode(QByteArrayView bytes, CodePage page);
// Text as bytes of the page; a character the page cannot hold becomes one '?'.
QByteArray encode(QStringView text, CodePage page);
// True when the page has a byte for every character of the text.
bool holds(QStringView text, CodePage page);

// Windows-1252, the character set of the databases the program creates.
inline bool win1252Holds(QStringView text) { return holds(text, CodePage::Windows1252); }
inline QByteArray toWin1252(QStringView text) { return encode(text, CodePage::Windows1252); }
inline QString fromWin1252(QByteArrayView bytes) { return decode(bytes, CodePage::Windows1252); }
// The text with every character Windows-1252 cannot hold as '?', for text
// from outside on its way into the databases.
QString heldInWin1252(const QString& text);

} // namespace talvera::codepage
