// Single-row inserts of movement rows in one transaction, embedded: through the
// project's query class against the same inserts through the bare Firebird API.
#include "bench/benchutil.h"
#include "core/query.h"
#include "core/numbers.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace talvera::bench {

namespace {

// Row count shared by both paths; the report divides it by each path's seconds to get rows per
// second.
constexpr int kRows = 100000;
// First NUMERO written; row i gets kFirst + i, so the numbers of one run never repeat.
constexpr qint64 kFirst = 271610000000;
// Eight positional markers in this exact order: the bare path fills parameters 0 to 7 by position
// and sizes its offset arrays to eight.
const char* const kInsert =
    "insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) "
    "values (?, ?, ?, ?, ?, ?, ?, ?)";

} // namespace

// Puts the municipality row into a fresh scratch database before either timed path, so both paths
// start from the same contents and use the same code as MUNREF and MUNORIG.
void addMunicipality(const QString& path)
{
    db::Database database;
    database.setDatabaseName(path);
    db::Query q(database);
    q.setSql(QStringLiteral("insert into MUN (CODMUN, NOME) values ('2700300', 'Arapiraca')"));
    q.execSql();
    database.close();
}

namespace {

// Parameters are set by index in the order of the named markers. Each row is prepared and executed
// inside the timed span, so both calls count toward the project figure.
double projectInserts(const QString& path)
{
    db::Database database;
    database.setDatabaseName(path);
    database.open();
    db::Query q(database);
    q.setSql(QStringLiteral("insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) "
                            "values (:ref, :ano, :mes, :orig, :tipo, :num, :dv, :usada)"));
    // The transaction is started before timing starts, so its start is not measured.
    database.transaction().start();
    const QString mun = QStringLiteral("2700300");
    const QString tipo = QStringLiteral("E");
    const QString usada = QStringLiteral("N");
    const double elapsed = seconds([&] {
        for (int i = 0; i < kRows; ++i) {
            // The check digit is derived from the same number, so NUMERO and DV always match row
            // by row.
            const qint64 n = kFirst + i;
            q.setParam(0, mun);
            q.setParam(1, 2016);
            q.setParam(2, 1);
            q.setParam(3, mun);
            q.setParam(4, tipo);
            q.setParam(5, n);
            q.setParam(6, numbers::checkDigit(n));
            q.setParam(7, usada);
            q.prepare();
            q.execSql();
        }
        // The commit is inside the timed span, so all of the transaction's work is counted.
        database.transaction().commit();
    });
    database.close();
    return elapsed;
}

} // namespace

// The same inserts written straight into the statement's own input message.
double bareInserts(const QString& path, int rows)
{
    using namespace Firebird;
    // ThrowStatusWrapper makes any failing call throw, so no call below checks a status by hand.
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    // The parameter block carries only the user name and the UTF8 connection character set.
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    const QByteArray file = path.toUtf8();
    IAttachment* att = master->getDispatcher()->attachDatabase(&status, file.constData(),
                                                               dpb->getBufferLength(&status),
                                                               dpb->getBuffer(&status));
    // The builder is disposed right after the attach, which has already read its buffer.
    dpb->dispose();
    // An empty transaction parameter block gives the engine's default transaction options.
    ITransaction* tra = att->startTransaction(&status, 0, nullptr);
    // Prepared once and reused for every row, so the bare loop only fills the buffer and executes.
    IStatement* stmt = att->prepare(&status, tra, 0, kInsert, SQL_DIALECT_V6, 0);
    IMessageMetadata* meta = stmt->getInputMetadata(&status);
    // One buffer of the input message's length is reused for every row, and the offsets are read
    // once because the layout does not change between executions.
    std::vector<unsigned char> buffer(meta->getMessageLength(&status));
    unsigned offset[8];
    unsigned nulls[8];
    for (unsigned i = 0; i < 8; ++i) {
        offset[i] = meta->getOffset(&status, i);
        nulls[i] = meta->getNullOffset(&status, i);
    }
    // Writes text in the length-prefixed layout: a 16-bit length, then the bytes. For example,
    // "2700300" gives length 7 followed by 7 bytes. A zero null indicator marks the value as
    // present.
    auto text = [&](unsigned i, const char* s) {
        const auto len = static_cast<unsigned short>(std::strlen(s));
        std::memcpy(buffer.data() + offset[i], &len, sizeof(len));
        std::memcpy(buffer.data() + offset[i] + sizeof(len), s, len);
        *reinterpret_cast<short*>(buffer.data() + nulls[i]) = 0;
    };
    // Stores a 16-bit integer (year, month or DV) and clears its null indicator.
    auto small = [&](unsigned i, short v) {
        std::memcpy(buffer.data() + offset[i], &v, sizeof(v));
        *reinterpret_cast<short*>(buffer.data() + nulls[i]) = 0;
    };
    // As in the project path, the row loop and the commit are timed together.
    const double elapsed = seconds([&] {
        for (int i = 0; i < rows; ++i) {
            const ISC_INT64 n = kFirst + i;
            text(0, "2700300");
            small(1, 2016);
            small(2, 1);
            text(3, "2700300");
            text(4, "E");
            // NUMERO is copied as a raw 64-bit integer at its offset.
            std::memcpy(buffer.data() + offset[5], &n, sizeof(n));
            *reinterpret_cast<short*>(buffer.data() + nulls[5]) = 0;
            small(6, static_cast<short>(numbers::checkDigit(static_cast<qint64>(n))));
            text(7, "N");
            // No output metadata or buffer is passed, because an insert returns no row.
            stmt->execute(&status, tra, meta, buffer.data(), nullptr, nullptr);
        }
        tra->commit(&status);
    });
    // Metadata, statement and attachment are released before the status, because these calls still
    // use it.
    meta->release();
    stmt->free(&status);
    att->detach(&status);
    status.dispose();
    return elapsed;
}

// Each path gets its own fresh scratch database in every round, so neither path inserts over the
// other's rows. Only the faster of the two rounds is kept, and the 1e9 starting value makes sure
// the first measurement replaces it.
void insertGroup()
{
    // Two rounds each, alternating, keeping the best: the first round warms caches.
    double project = 1e9;
    double bare = 1e9;
    for (int round = 0; round < 2; ++round) {
        Scratch a;
        addMunicipality(a.file(QStringLiteral("TALVERA.GDB")));
        bare = std::min(bare, bareInserts(a.file(QStringLiteral("TALVERA.GDB")), kRows));
        Scratch b;
        addMunicipality(b.file(QStringLiteral("TALVERA.GDB")));
        project = std::min(project, projectInserts(b.file(QStringLiteral("TALVERA.GDB"))));
    }
    report(QStringLiteral("insert rows"), kRows, 0);
    report(QStringLiteral("insert bare rows/s"), kRows / bare, 0);
    report(QStringLiteral("insert project rows/s"), kRows / project, 0);
    // Seconds of the bare path divided by seconds of the project path. For example, 2 s bare
    // against 4 s project reports 0.500, meaning the project path takes twice as long.
    report(QStringLiteral("insert ratio"), bare / project, 3);
}

} // namespace talvera::bench
