// Input and output messages of statements: the layouts, the encoding of
// parameter values into the input buffer, and the decoding of fetched rows.

#include "core/messages.h"

#include "core/codepage.h"
#include "core/database.h"
#include "core/status.h"

#include <QDate>
#include <QDateTime>

#include <cstring>

using namespace Firebird;

namespace talvera::db {

namespace {

// Param values in the form the input message carries them.
enum class Slot : char { Null = 'n', Text = 't', Int = 'i', Double = 'd', Date = 'a', Stamp = 's' };

// Only the base type is compared, so nullable and not-null columns both match. Booleans and times
// are included, so blank text bound to any of them becomes null instead of failing to convert.
bool isNumericOrDate(unsigned type)
{
    switch (baseType(type)) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: case SQL_FLOAT: case SQL_DOUBLE:
    case SQL_D_FLOAT: case SQL_TYPE_DATE: case SQL_TIMESTAMP: case SQL_TYPE_TIME:
    case SQL_BOOLEAN:
        return true;
    default:
        return false;
    }
}

// An invalid or null variant is Null. Every integral type, and bool, is sent as a 64-bit integer.
// Double and float go as double, QDate as date and QDateTime as timestamp. Anything else, such as
// strings, times or byte arrays, goes through toString as text, and the engine converts it to the
// column type.
Slot slotOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Slot::Null;
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Bool:
        return Slot::Int;
    case QMetaType::Double: case QMetaType::Float:
        return Slot::Double;
    case QMetaType::QDate:
        return Slot::Date;
    case QMetaType::QDateTime:
        return Slot::Stamp;
    default:
        return Slot::Text;
    }
}

void setDouble(ThrowStatusWrapper& st, IMetadataBuilder* b, unsigned i)
{
    // The | 1u sets the nullable bit. Every field built in this file has it, so the field's null
    // indicator is read.
    b->setType(&st, i, SQL_DOUBLE | 1u);
    b->setLength(&st, i, sizeof(double));
}

} // namespace

// ------------------------------------------------------------------- input

InputMessage::~InputMessage()
{
    reset();
}

// Clearing shape_ forces the next fill to rebuild the layout. Clearing textSources_ forces every
// text to be checked and encoded again. kinds_, texts_ and the buffer are left in place for fill
// to overwrite.
void InputMessage::reset()
{
    if (metadata_) {
        metadata_->release();
        metadata_ = nullptr;
    }
    shape_.clear();
    textSources_.clear();
}

void InputMessage::fill(IMessageMetadata* described, const std::vector<unsigned>& targetTypes,
                        const std::vector<QVariant>& values, const Database& db)
{
    // The number of slots comes from the statement's parameter types. Values past that count are
    // ignored, and missing values bind as null through `none`.
    const size_t count = targetTypes.size();
    kinds_.assign(count, static_cast<char>(Slot::Null));
    texts_.resize(count);
    textSources_.resize(count);
    // Each slot's shape: its kind, and for text the capacity of its layout.
    std::vector<unsigned>& shape = shapeScratch_;
    shape.assign(count, 0);
    static const QVariant none;
    for (size_t i = 0; i < count; ++i) {
        const QVariant& v = i < values.size() ? values[i] : none;
        Slot slot = slotOf(v);
        if (slot == Slot::Text) {
            const QString s = v.toString();
            // Empty text into a numeric or date parameter is null.
            if (s.trimmed().isEmpty() && isNumericOrDate(targetTypes[i])) {
                slot = Slot::Null;
            } else if (textSources_[i] != s) {
                // Loops rebind the same codes row after row: encode only a changed text.
                // A connection in Windows-1252 refuses what that code cannot hold,
                // as the engine does between character sets.
                if (db.windows1252Text() && !codepage::win1252Holds(s))
                    throw DatabaseError(QStringLiteral("O texto \"%1\" tem caracteres que o banco de dados \"%2\" não "
                                                       "pode guardar (Windows-1252)")
                                            .arg(s, db.databaseName()));
                // texts_ keeps the encoded bytes between calls, matched by the source QString. An
                // unchanged text skips both the Windows-1252 check and the encoding. Text that
                // becomes null leaves both entries as they were.
                texts_[i] = db.encode(s);
                textSources_[i] = s;
            }
        }
        kinds_[i] = static_cast<char>(slot);
        shape[i] = static_cast<unsigned>(slot);
        if (slot == Slot::Text) {
            // Text slots grow in steps so that similar values share one layout.
            unsigned cap = 32;
            while (cap < static_cast<unsigned>(texts_[i].size()))
                cap *= 2;
            shape[i] |= cap << 8;
        }
    }

    // The metadata is rebuilt only when there is none yet or when some slot's kind or text
    // capacity differs from the last build. Otherwise the layout, buffer and offsets are reused,
    // and only the values below are rewritten.
    if (!metadata_ || shape != shape_) {
        if (metadata_) {
            metadata_->release();
            metadata_ = nullptr;
        }
        fb::call(QStringLiteral("Erro nos parâmetros do comando"), [&](ThrowStatusWrapper& st) {
            IMetadataBuilder* b = fb::master()->getMetadataBuilder(&st, static_cast<unsigned>(count));
            for (unsigned i = 0; i < count; ++i) {
                switch (static_cast<Slot>(kinds_[i])) {
                case Slot::Null:
                    // A null keeps the statement's own description.
                    b->setType(&st, i, described->getType(&st, i) | 1u);
                    b->setSubType(&st, i, described->getSubType(&st, i));
                    b->setLength(&st, i, described->getLength(&st, i));
                    b->setScale(&st, i, described->getScale(&st, i));
                    b->setCharSet(&st, i, described->getCharSet(&st, i));
                    break;
                case Slot::Text:
                    // Text is sent as VARYING, with its length set to the slot's capacity and the
                    // connection's character set, so the engine converts it to the column's type.
                    b->setType(&st, i, SQL_VARYING | 1u);
                    b->setLength(&st, i, shape[i] >> 8);
                    b->setCharSet(&st, i, db.windows1252Text() ? fb::kWin1252CharSet : fb::kUtf8CharSet);
                    break;
                case Slot::Int:
                    // Integers are sent with scale 0. The engine converts the value to the
                    // column's own type and scale.
                    b->setType(&st, i, SQL_INT64 | 1u);
                    b->setLength(&st, i, sizeof(ISC_INT64));
                    b->setScale(&st, i, 0);
                    break;
                case Slot::Double:
                    setDouble(st, b, i);
                    break;
                case Slot::Date:
                    b->setType(&st, i, SQL_TYPE_DATE | 1u);
                    b->setLength(&st, i, sizeof(ISC_DATE));
                    break;
                case Slot::Stamp:
                    b->setType(&st, i, SQL_TIMESTAMP | 1u);
                    b->setLength(&st, i, sizeof(ISC_TIMESTAMP));
                    break;
                }
            }
            metadata_ = b->getMetadata(&st);
            b->release();
            // The buffer is zeroed to the new message length, and each field's value offset and
            // null-indicator offset are recorded for the writes below.
            buffer_.assign(metadata_->getMessageLength(&st), 0);
            offsets_.resize(count);
            for (unsigned i = 0; i < count; ++i)
                offsets_[i] = {metadata_->getOffset(&st, i), metadata_->getNullOffset(&st, i)};
        });
        // shape_ is stored only after the build succeeds. If the build throws, metadata_ stays
        // null and the next fill rebuilds.
        shape_ = shape;
    }

    IUtil* util = fb::master()->getUtilInterface();
    unsigned char* buf = buffer_.data();
    for (size_t i = 0; i < count; ++i) {
        auto* null = reinterpret_cast<short*>(buf + offsets_[i].second);
        unsigned char* data = buf + offsets_[i].first;
        *null = static_cast<Slot>(kinds_[i]) == Slot::Null ? -1 : 0;
        const QVariant& v = i < values.size() ? values[i] : none;
        switch (static_cast<Slot>(kinds_[i])) {
        case Slot::Null:
            break;
        case Slot::Text: {
            const QByteArray& t = texts_[i];
            // A VARYING value is a two-byte length followed by the bytes. The capacity chosen
            // above is at least the encoded length.
            const auto len = static_cast<unsigned short>(t.size());
            std::memcpy(data, &len, sizeof(len));
            std::memcpy(data + sizeof(len), t.constData(), len);
            break;
        }
        case Slot::Int: {
            // A bool converts to 0 or 1 here.
            const ISC_INT64 n = v.toLongLong();
            std::memcpy(data, &n, sizeof(n));
            break;
        }
        case Slot::Double: {
            const double d = v.toDouble();
            std::memcpy(data, &d, sizeof(d));
            break;
        }
        case Slot::Date: {
            const QDate d = v.toDate();
            const ISC_DATE enc = util->encodeDate(static_cast<unsigned>(d.year()), static_cast<unsigned>(d.month()),
                                                  static_cast<unsigned>(d.day()));
            std::memcpy(data, &enc, sizeof(enc));
            break;
        }
        case Slot::Stamp: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = util->encodeDate(static_cast<unsigned>(dt.date().year()),
                                                 static_cast<unsigned>(dt.date().month()),
                                                 static_cast<unsigned>(dt.date().day()));
            const QTime t = dt.time();
            // encodeTime takes fractions in ten-thousandths of a second, so milliseconds are
            // multiplied by 10: 250 ms becomes 2500.
            ts.timestamp_time = util->encodeTime(static_cast<unsigned>(t.hour()), static_cast<unsigned>(t.minute()),
                                                 static_cast<unsigned>(t.second()),
                                                 static_cast<unsigned>(t.msec() * 10));
            std::memcpy(data, &ts, sizeof(ts));
            break;
        }
        }
    }
}

// ------------------------------------------------------------------ output

OutputMessage::~OutputMessage()
{
    reset();
}

void OutputMessage::reset()
{
    // Releases only the metadata. The columns, buffer and row are replaced by the next describe.
    if (metadata_) {
        metadata_->release();
        metadata_ = nullptr;
    }
}

void OutputMessage::describe(IStatement* statement, const Database& db)
{
    // Each call rebuilds everything from the statement's output description: columns, metadata,
    // buffer, row and the per-column last text.
    columns_.clear();
    reset();
    fb::call(QStringLiteral("Erro ao ler o resultado"), [&](ThrowStatusWrapper& st) {
        IMessageMetadata* meta = statement->getOutputMetadata(&st);
        const unsigned count = meta->getCount(&st);
        // Ask for the values in a few plain forms; the engine converts the rest.
        IMetadataBuilder* b = meta->getBuilder(&st);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned t = baseType(meta->getType(&st, i));
            if (t == SQL_TEXT) {
                // Fixed-length text is read as VARYING with its own length, so decode only has to
                // handle one text layout.
                b->setType(&st, i, SQL_VARYING | 1u);
            } else if (t == SQL_BLOB) {
                // Text blobs are read as text of a generous size.
                b->setType(&st, i, SQL_VARYING | 1u);
                // Every blob column is asked for as text of 32000 bytes in the connection's
                // character set.
                b->setLength(&st, i, 32000);
                b->setCharSet(&st, i, db.windows1252Text() ? fb::kWin1252CharSet : fb::kUtf8CharSet);
            } else if (t == SQL_FLOAT || t == SQL_D_FLOAT) {
                setDouble(st, b, i);
            } else if ((t == SQL_LONG || t == SQL_SHORT || t == SQL_INT64) && meta->getScale(&st, i) != 0) {
                // Scaled integers come back as doubles with scale 0, with the engine applying the
                // scale. A stored 12345 with scale -2 arrives as 123.45.
                setDouble(st, b, i);
                b->setScale(&st, i, 0);
            }
        }
        metadata_ = b->getMetadata(&st);
        b->release();
        for (unsigned i = 0; i < count; ++i) {
            Column c;
            const char* alias = meta->getAlias(&st, i);
            // The alias is used when it is not empty, and the field name otherwise. The name is
            // upper-cased so that name lookups ignore case.
            const char* label = alias && *alias ? alias : meta->getField(&st, i);
            c.name = db.decode(label, static_cast<qsizetype>(std::strlen(label))).toUpper();
            // Types and offsets are read from the rebuilt metadata, not from the original, so
            // decode sees the converted forms.
            c.type = baseType(metadata_->getType(&st, i));
            c.subType = metadata_->getSubType(&st, i);
            c.scale = metadata_->getScale(&st, i);
            c.length = metadata_->getLength(&st, i);
            c.offset = metadata_->getOffset(&st, i);
            c.nullOffset = metadata_->getNullOffset(&st, i);
            columns_.push_back(c);
        }
        meta->release();
        // The buffer is sized to the converted message. The row starts with every column null.
        buffer_.assign(metadata_->getMessageLength(&st), 0);
    });
    row_.assign(columns_.size(), QVariant());
    lastText_.assign(columns_.size(), std::string());
}

// Reads the row that the last fetch or execute wrote into buffer_, at the offsets describe
// recorded. A nonzero null indicator gives an invalid QVariant.
void OutputMessage::decode(const Database& db)
{
    IUtil* util = fb::master()->getUtilInterface();
    const unsigned char* buf = buffer_.data();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        if (*reinterpret_cast<const short*>(buf + c.nullOffset)) {
            row_[i] = QVariant();
            continue;
        }
        const unsigned char* d = buf + c.offset;
        switch (c.type) {
        case SQL_VARYING: {
            unsigned short len = 0;
            std::memcpy(&len, d, sizeof(len));
            const char* text = reinterpret_cast<const char*>(d + sizeof(len));
            // Codes repeat from row to row: share the previous row's string
            // instead of allocating an equal one, which keeps large results small.
            std::string& last = lastText_[i];
            // Keeps the previous QVariant only when it is already a string and the raw bytes
            // match. After a null, the column is invalid, so the text is decoded again.
            if (row_[i].typeId() == QMetaType::QString && last.size() == len
                && std::memcmp(last.data(), text, len) == 0)
                break;
            last.assign(text, len);
            row_[i] = db.decode(text, len);
            break;
        }
        case SQL_SHORT: {
            short v = 0;
            std::memcpy(&v, d, sizeof(v));
            row_[i] = static_cast<int>(v);
            break;
        }
        case SQL_LONG: {
            ISC_LONG v = 0;
            std::memcpy(&v, d, sizeof(v));
            // SHORT and LONG both come out as int, and INT64 as qlonglong.
            row_[i] = static_cast<int>(v);
            break;
        }
        case SQL_INT64: {
            ISC_INT64 v = 0;
            std::memcpy(&v, d, sizeof(v));
            row_[i] = static_cast<qlonglong>(v);
            break;
        }
        case SQL_DOUBLE: {
            double v = 0;
            std::memcpy(&v, d, sizeof(v));
            row_[i] = v;
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE v = 0;
            std::memcpy(&v, d, sizeof(v));
            unsigned y = 0, m = 0, day = 0;
            util->decodeDate(v, &y, &m, &day);
            row_[i] = QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(day));
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP v;
            std::memcpy(&v, d, sizeof(v));
            unsigned y = 0, m = 0, day = 0, h = 0, mi = 0, s = 0, frac = 0;
            util->decodeDate(v.timestamp_date, &y, &m, &day);
            util->decodeTime(v.timestamp_time, &h, &mi, &s, &frac);
            // The fraction is in ten-thousandths of a second and becomes milliseconds: 2500 gives
            // 250 ms, and the last digit is dropped.
            row_[i] = QDateTime(QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(day)),
                                QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s),
                                      static_cast<int>(frac / 10)));
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME v = 0;
            std::memcpy(&v, d, sizeof(v));
            unsigned h = 0, mi = 0, s = 0, frac = 0;
            util->decodeTime(v, &h, &mi, &s, &frac);
            row_[i] = QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s),
                            static_cast<int>(frac / 10));
            break;
        }
        case SQL_BOOLEAN:
            // A boolean is one byte, and any nonzero value is true.
            row_[i] = *d != 0;
            break;
        default:
            // A type without a case above decodes as an invalid QVariant, which cannot be told
            // apart from null.
            row_[i] = QVariant();
        }
    }
}

} // namespace talvera::db
