// The checks a database from outside must pass before any of it is read.

#include "core/outside.h"

#include "core/query.h"

namespace talvera::db {

void treatAsOutside(Database& database)
{
    database.setParam(QStringLiteral("no_db_triggers"), QStringLiteral("1"));
}

void requireBaseTables(Database& database, const QStringList& tables)
{
    Query q(database);
    q.useReadTransaction();
    // Gives one row per table. The columns are: whether view BLR is present, whether an external
    // file is set, the relation type (0 is an ordinary persistent table), and how many of its
    // fields have computed BLR.
    q.setSql(QStringLiteral(
        "select r.rdb$view_blr is not null, r.rdb$external_file is not null, coalesce(r.rdb$relation_type, 0), "
        "(select count(*) from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where rf.rdb$relation_name = r.rdb$relation_name and f.rdb$computed_blr is not null) "
        "from rdb$relations r where r.rdb$relation_name = :p1"));
    for (const QString& table : tables) {
        q.close();
        // The name is upper-cased to match names stored without quotes. A table that is not found
        // is skipped here, not refused.
        q.setParam(0, table.toUpper());
        q.open();
        if (q.eof())
            continue; // what lacks a table is said where the table is read
        QString why;
        // The checks run in this order, and the first reason found is the one reported.
        if (q.value(0).toBool())
            why = QStringLiteral("%1 é uma visão (view), e não uma tabela");
        else if (q.value(1).toBool())
            why = QStringLiteral("%1 é uma tabela externa, que lê outro arquivo");
        else if (q.value(2).toInt() != 0)
            why = QStringLiteral("%1 não é uma tabela comum");
        else if (q.value(3).toLongLong() > 0)
            why = QStringLiteral("%1 tem colunas calculadas (COMPUTED BY)");
        if (!why.isEmpty()) {
            // Closed before the throw, so a transaction that this query started is ended just as a
            // normal close would end it.
            q.close();
            throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não pode ser usado: %2. Um banco de dados de "
                                               "fora só é lido de tabelas comuns, e nada dele foi lido.")
                                    .arg(database.databaseName(), why.arg(table.toUpper())));
        }
    }
    q.close();
}

} // namespace talvera::db
