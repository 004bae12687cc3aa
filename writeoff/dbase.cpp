/*
 * Opens dBASE tables from outside through shapelib, steering shapelib's file and error hooks
 * through a thread-local OpenContext. The hooks open the already resolved, case-matched file, and
 * the first error text is kept for the refusal. The constructor checks the first header byte,
 * opens the table with the hooks, then checks the record count against the file size, the offset
 * width and every declared field, closing the handle before each refusal. read() makes a record
 * current; text() and holds() then slice that record by the offsets and sizes gathered for the
 * declared fields, so they rely on a successful read() first.
 */
#include "writeoff/dbase.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <shapefil.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvera::writeoff {

namespace {

// shapelib reaches files and reports errors through plain function hooks; the
// table being opened is what they refer to.
struct OpenContext {
    QString dbf;
    QString error;
};
// Set only around one shapelib call and reset to null right after it; while it is null the hooks
// open nothing and keep no error.
thread_local OpenContext* opening = nullptr;

// The file beside path with the same base name and another extension, matched case-insensitively:
// for /in/F110.DBF and "cpg" it finds /in/f110.cpg if that is the name on disk.
QString sibling(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    return findFile(info.absolutePath(), info.completeBaseName() + u'.' + extension);
}

// A file of the directory opened for reading, if it is a regular file: a FIFO
// (or a device) named like a table would make the import wait for ever.
std::FILE* openRegular(const QString& path, QString& why)
{
#ifdef _WIN32
    std::FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"rb");
    if (!f)
        why = QStringLiteral("não pode ser lido");
    return f;
#else
    // O_NONBLOCK keeps open() from waiting on a FIFO that has no writer; it is cleared again once
    // fstat shows a regular file, so later reads block normally.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = QStringLiteral("não é um arquivo comum");
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the FILE owns the descriptor and fclose releases it; only when fdopen fails is
    // the descriptor closed here.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f)
        ::close(fd);
    return f;
#endif
}

SAFile openHook(const char* filename, const char* access)
{
    // Outside an open or read prepared by DbaseTable no file is handed to shapelib.
    if (!opening)
        return nullptr;
    // shapelib builds "<base>.dbf", "<base>.DBF" and "<base>.cpg"; the real
    // names may differ in case, so the already resolved file is used instead.
    const QString requested = QFile::decodeName(filename);
    QString target;
    if (requested.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
        target = opening->dbf;
    else if (requested.endsWith(QLatin1String(".cpg"), Qt::CaseInsensitive))
        target = sibling(opening->dbf, QStringLiteral("cpg"));
    // Opened for reading whatever the mode: the tables are only read.
    Q_UNUSED(access)
    if (target.isEmpty())
        return nullptr;
    QString why;
    std::FILE* f = openRegular(target, why);
    // Only the first reason is kept, so a later shapelib message does not replace why the file
    // could not be opened.
    if (!f && opening->error.isEmpty())
        opening->error = why;
    return reinterpret_cast<SAFile>(f);
}

void errorHook(const char* message)
{
    // Same first-message-wins rule as the open hook; the text is trimmed of shapelib's line ending
    // and padding.
    if (opening && opening->error.isEmpty())
        opening->error = QString::fromLocal8Bit(message).trimmed();
}

// First header bytes accepted as dBASE versions; any other byte is refused before shapelib reads
// the file.
bool knownVersion(unsigned char b)
{
    switch (b) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
    case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
        return true;
    default:
        return false;
    }
}

DBFHandle dbf(void* handle)
{
    return static_cast<DBFHandle>(handle);
}

[[noreturn]] void refuse(const QString& text)
{
    throw db::DatabaseError(text);
}

// The file's size, beyond the 2 GB a long holds on Windows.
qint64 sizeOf(std::FILE* file)
{
#ifdef _WIN32
    // Returns -1 when seeking fails; the constructor's size check then treats the file as
    // incomplete.
    return _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
#else
    return fseeko(file, 0, SEEK_END) == 0 ? static_cast<qint64>(ftello(file)) : -1;
#endif
}

} // namespace

CodePage codePageFromMark(const QString& mark)
{
    // The LDID number is read as decimal text: "ldid/87" becomes "LDID/87", 87 is 0x57 and the
    // result is Windows1252.
    const QString m = mark.trimmed().toUpper();
    if (m.startsWith(QLatin1String("LDID/"))) {
        // The language driver byte of the dBASE header.
        switch (m.mid(5).toInt()) {
        case 0x01: return CodePage::Dos437;
        case 0x03: case 0x57: case 0x58: case 0x59: return CodePage::Windows1252;
        default: return CodePage::Dos850;
        }
    }
    // Separators are dropped so "UTF-8", "utf_8" and "UTF 8" all compare as "UTF8", and
    // "ISO-8859-1" as "ISO88591".
    QString name = m;
    name.remove(u'-').remove(u'_').remove(u' ');
    if (name == QLatin1String("UTF8"))
        return CodePage::Utf8;
    if (name == QLatin1String("1252") || name == QLatin1String("CP1252") || name == QLatin1String("WINDOWS1252")
        || name == QLatin1String("ANSI1252"))
        return CodePage::Windows1252;
    if (name == QLatin1String("437") || name == QLatin1String("CP437") || name == QLatin1String("IBM437"))
        return CodePage::Dos437;
    if (name == QLatin1String("88591") || name == QLatin1String("ISO88591") || name == QLatin1String("LATIN1"))
        return CodePage::Latin1;
    return CodePage::Dos850;
}

QString decodeField(QByteArrayView bytes, CodePage page)
{
    qsizetype size = bytes.size();
    // Only trailing padding is removed: "ABC  " followed by a NUL becomes "ABC", while leading
    // blanks stay.
    while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\0'))
        --size;
    return codepage::heldInWin1252(codepage::decode(bytes.first(size), page));
}

QString findFile(const QString& directory, const QString& name)
{
    if (directory.isEmpty())
        return {};
    const QDir dir(directory);
    const QFileInfo exact(dir.filePath(name));
    // The exact name is tried first; otherwise the first case-insensitive match in the directory
    // listing's order is returned.
    if (exact.isFile())
        return exact.filePath();
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return entry.filePath();
    }
    return {};
}

DbaseTable::DbaseTable(const QString& path, const QString& label, std::initializer_list<DeclaredField> fields)
    : label_(label)
{
    const QString unreadable = QStringLiteral("O arquivo %1 não é uma tabela dBASE legível").arg(label);
    QString why;
    std::FILE* peek = openRegular(path, why);
    if (!peek)
        refuse(unreadable + QStringLiteral(": ") + why);
    // The first byte and the size are read from a separate handle that is closed before shapelib
    // opens the file again through the hooks.
    const int first = std::fgetc(peek);
    const qint64 size = sizeOf(peek);
    std::fclose(peek);
    if (first == EOF || !knownVersion(static_cast<unsigned char>(first)))
        refuse(unreadable + u'.');

    OpenContext context{path, {}};
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = openHook;
    hooks.Error = errorHook;
    opening = &context;
    // The name given here only matters for the extension the hook sees; the hook opens context.dbf
    // itself.
    DBFHandle h = DBFOpenLL(QFile::encodeName(path).constData(), "rb", &hooks);
    opening = nullptr;
    handle_ = h;
    if (!h)
        refuse(context.error.isEmpty() ? unreadable + u'.' : unreadable + QStringLiteral(": ") + context.error);

    // Every record the header announces must be in the file.
    const qint64 needed = static_cast<qint64>(h->nHeaderLength)
                          + static_cast<qint64>(h->nRecords) * h->nRecordLength;
    // For example, a 97-byte header with 10 records of 50 bytes needs 597 bytes; a 400-byte file
    // is refused as having (400 - 97) / 50 = 6 records.
    if (h->nRecords < 0 || h->nRecordLength < 1 || size < needed) {
        const qint64 present = h->nRecordLength > 0
                                   ? std::max<qint64>(0, (size - h->nHeaderLength) / h->nRecordLength)
                                   : 0;
        const QString text = QStringLiteral("O arquivo %1 está incompleto: o cabeçalho anuncia %2 registros e o "
                                            "arquivo só tem %3")
                                 .arg(label)
                                 .arg(h->nRecords)
                                 .arg(present);
        DBFClose(h);
        handle_ = nullptr;
        refuse(text);
    }
    // The reader addresses records with its own offset type, 32 bits wide on
    // Windows: a table beyond it would be read from the wrong places.
    if (static_cast<quint64>(needed) > std::numeric_limits<SAOffset>::max()) {
        DBFClose(h);
        handle_ = nullptr;
        refuse(QStringLiteral("O arquivo %1 é grande demais para ser lido neste computador (%2 bytes).")
                   .arg(label)
                   .arg(needed));
    }

    // fields are checked in order and their offsets and sizes stored in the same order, so text()
    // and holds() take a position in the declaration, not shapelib's field index.
    for (const DeclaredField& f : fields) {
        const int index = DBFGetFieldIndex(h, f.name);
        const QString name = QString::fromLatin1(f.name);
        if (index < 0) {
            DBFClose(h);
            handle_ = nullptr;
            refuse(QStringLiteral("O arquivo %1 não tem o campo %2").arg(label, name));
        }
        const char type = DBFGetNativeFieldType(h, index);
        // A declared 'N' also accepts a native 'F' field; every other type must match exactly.
        const bool typeOk = type == f.type || (f.type == 'N' && type == 'F');
        if (!typeOk) {
            DBFClose(h);
            handle_ = nullptr;
            refuse(QStringLiteral("O campo %2 do arquivo %1 não é do tipo esperado").arg(label, name));
        }
        offsets_.push_back(h->panFieldOffset[index]);
        sizes_.push_back(h->panFieldSize[index]);
    }
    codePage_ = codePageFromMark(QString::fromLatin1(DBFGetCodePage(h)));
}

DbaseTable::~DbaseTable()
{
    if (handle_)
        DBFClose(dbf(handle_));
}

int DbaseTable::recordCount() const
{
    return dbf(handle_)->nRecords;
}

bool DbaseTable::read(int record)
{
    // A fresh context with no file name: during a read only the error hook fills it.
    OpenContext context;
    opening = &context;
    record_ = DBFReadTuple(dbf(handle_), record);
    opening = nullptr;
    if (!record_)
        refuse(QStringLiteral("O registro %1 do arquivo %2 não pôde ser lido%3")
                   .arg(record + 1)
                   .arg(label_, context.error.isEmpty() ? QString() : QStringLiteral(": ") + context.error));
    // The first byte of each dBASE record is its deletion flag, '*' for a deleted record.
    return record_[0] != '*';
}

QString DbaseTable::text(int field) const
{
    const auto i = static_cast<size_t>(field);
    // The view covers exactly the field's bytes inside the current record buffer from shapelib.
    return decodeField(QByteArrayView(record_ + offsets_[i], sizes_[i]), codePage_);
}

bool DbaseTable::holds(int field, QByteArrayView bytes) const
{
    const auto i = static_cast<size_t>(field);
    QByteArrayView value(record_ + offsets_[i], sizes_[i]);
    // Trims the same padding as decodeField, so holds compares what text would return but on raw
    // bytes: a field "AB " holds "AB".
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\0'))
        value.chop(1);
    return value == bytes;
}

} // namespace talvera::writeoff
