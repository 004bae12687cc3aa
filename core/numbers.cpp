/*
 * Formats, checks and splits twelve-digit base numbers that carry a modulo-11 check digit, and
 * puts display masks on CPF and CNPJ numbers. paddedBase brings any base to exactly twelve digits,
 * and the text functions group it as 2.2.1.1.3.3. The fifth digit picks a category label. stateOf,
 * yearDigitsOf and categoryOf read the same positions arithmetically and assume the base already
 * has twelve digits, which hasTwelveDigits checks.
 */
#include "core/numbers.h"

#include <cmath>

namespace talvera::numbers {

namespace {
// The sign is dropped. A longer number keeps its first twelve digits and a shorter one is
// left-padded with zeros, so 1234 becomes "000000001234".
QString paddedBase(qint64 base)
{
    QString text = QString::number(base < 0 ? -base : base);
    if (text.size() > 12)
        text.truncate(12);
    return text.rightJustified(12, QLatin1Char('0'));
}
} // namespace

int checkDigit(qint64 base)
{
    // The remainder modulo 11, with 10 mapped to 0. For example, 123 gives 123 % 11 = 2, and 21
    // gives 10, which is mapped to 0.
    const int remainder = static_cast<int>(base % 11);
    return remainder == 10 ? 0 : remainder;
}

int checkDigit(double base)
{
    return checkDigit(static_cast<qint64>(std::trunc(base)));
}

QString displayTextWithoutDigit(qint64 base)
{
    const QString d = paddedBase(base);
    return d.mid(0, 2) + u'.' + d.mid(2, 2) + u'.' + d.mid(4, 1) + u'.' + d.mid(5, 1) + u'.'
           + d.mid(6, 3) + u'.' + d.mid(9, 3);
}

QString displayText(qint64 base, int digit)
{
    return displayTextWithoutDigit(base) + u'-' + QString::number(digit);
}

QString categoryDigit(qint64 base)
{
    return paddedBase(base).mid(4, 1);
}

QString categoryTextForDigit(int digit)
{
    switch (digit) {
    case 1: return QStringLiteral("AIH´s p/ uso geral");
    case 2: return QStringLiteral("APAC´s");
    case 3: return QStringLiteral("AIH´s específica da CNRAC");
    case 4: return QStringLiteral("APAC´s específica da CNRAC");
    case 5: return QStringLiteral("AIH´s p/ cirurgias eletivas");
    default: return {};
    }
}

QString categoryText(qint64 base)
{
    return categoryTextForDigit(categoryDigit(base).toInt());
}

bool hasTwelveDigits(qint64 base)
{
    return base >= 100000000000LL && base <= 999999999999LL;
}

// Integer division and modulo pick digit groups of a twelve-digit base. For 351512345678, the
// state is 35, the year digits are 15 and the category is 1.
int stateOf(qint64 base) { return static_cast<int>(base / 10000000000LL); }
int yearDigitsOf(qint64 base) { return static_cast<int>(base / 100000000LL % 100); }
int categoryOf(qint64 base) { return static_cast<int>(base / 10000000LL % 10); }

// Needs at least 13 characters, and the first 13 must all be ASCII digits. Otherwise the default
// SplitNumber is returned. Characters after the thirteenth are ignored. The first twelve digits
// are the base and the thirteenth is the check digit.
SplitNumber splitVorqNumber(const QString& nAih)
{
    if (nAih.size() < 13)
        return {};
    qint64 base = 0;
    for (int i = 0; i < 13; ++i) {
        if (nAih.at(i) < u'0' || nAih.at(i) > u'9')
            return {};
        if (i < 12)
            base = base * 10 + (nAih.at(i).unicode() - u'0');
    }
    // Twelve digits are below 2^53: the double holds the number exactly.
    return {static_cast<double>(base), static_cast<double>(nAih.at(12).unicode() - u'0')};
}

QString cpfText(qint64 cpf)
{
    // Pads to eleven digits and groups them 3.3.3-2, so 12345678901 becomes 123.456.789-01.
    const QString d = QString::number(cpf).trimmed().rightJustified(11, QLatin1Char('0'));
    return d.mid(0, 3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
}

QString cnpjText(const QString& digits)
{
    if (digits.isEmpty())
        return {};
    // Pads with spaces, not zeros, to fourteen characters. The mids then read only the first
    // fourteen, so any longer input is cut.
    const QString d = digits.leftJustified(14, QLatin1Char(' '));
    return d.mid(0, 2) + u'.' + d.mid(2, 3) + u'.' + d.mid(5, 3) + u'/' + d.mid(8, 4) + u'-'
           + d.mid(12, 2);
}

} // namespace talvera::numbers
