// The role and the user of the program on the state server.

#include "schema/grant.h"

#include "core/query.h"

#include <QRegularExpression>

namespace talvera::schema {

namespace {

// What the program does to each table of a main or archive database; columns
// it updates are named, so a changed password or a used number is all it may
// rewrite.
struct TablePrivileges {
    const char* table;
    const char* privileges;
};
constexpr TablePrivileges kPrivileges[] = {
    {"MUN", "SELECT"},
    {"USUARIO", "SELECT, UPDATE (SENHA)"},
    {"PARAMETRO", "SELECT"},
    {"TBANUAL", "SELECT, INSERT, DELETE"},
    {"TBDISTR", "SELECT, INSERT, DELETE"},
    {"TBMOVIM", "SELECT, INSERT, UPDATE (USADA), DELETE"},
    {"TBBAIXA", "SELECT, INSERT"},
    {"TBBAIXAMES", "SELECT, INSERT"},
    {"TBNBAIXAMES", "SELECT, INSERT, DELETE"},
    {"TBHOSP", "SELECT, INSERT"},
    {"TBETIQ", "SELECT, INSERT, DELETE"},
    {"PRESTADOR", "SELECT"},
    {"PROFISSIONAL", "SELECT"},
    {"CARATER", "SELECT"},
    {"ESPECIALIDADE", "SELECT"},
    {"PROCEDIMENTO", "SELECT"},
};

void run(db::Query& q, const QString& sql, const QVariantList& params = {})
{
    q.setStatement(sql, params);
    q.execSql();
}

QString quoted(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

void checkUserName(const QString& user)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!name.match(user).hasMatch())
        throw db::DatabaseError(QStringLiteral("\"%1\" não é um nome de usuário válido: use letras, algarismos e _, "
                                               "começando por uma letra, até 31 caracteres")
                                    .arg(user));
    // The server refuses a login named like a role.
    if (user.compare(QLatin1String(kProgramRole), Qt::CaseInsensitive) == 0)
        throw db::DatabaseError(QStringLiteral("O usuário não pode se chamar %1, o nome do papel que ele recebe; "
                                               "escolha outro, como %1_ESTADO")
                                    .arg(QLatin1String(kProgramRole)));
}

QStringList programGrants()
{
    QStringList grants;
    for (const TablePrivileges& t : kPrivileges)
        grants << QStringLiteral("GRANT %1 ON %2 TO ROLE %3")
                      .arg(QLatin1String(t.privileges), QLatin1String(t.table), QLatin1String(kProgramRole));
    return grants;
}

void grantProgramRole(db::Database& admin, const QString& user)
{
    checkUserName(user);
    const QString role = QLatin1String(kProgramRole);
    db::Transaction& tr = admin.transaction();
    db::Query q(admin);
    tr.start();
    q.setStatement(QStringLiteral("select count(*) from rdb$roles where rdb$role_name = :p1"), {role});
    q.open();
    const bool exists = q.value(0).toLongLong() > 0;
    q.close();
    if (!exists) {
        run(q, QStringLiteral("CREATE ROLE ") + role);
        tr.commit();
        tr.start();
    }
    // Whatever an earlier grant gave the role goes, so the role holds exactly
    // what this version of the program uses.
    run(q, QStringLiteral("REVOKE ALL ON ALL FROM ROLE ") + role);
    for (const QString& grant : programGrants())
        run(q, grant);
    run(q, QStringLiteral("GRANT %1 TO USER %2").arg(role, user.toUpper()));
    tr.commit();
}

void setServerUser(db::Database& admin, const QString& user, const QString& password)
{
    checkUserName(user);
    if (password.isEmpty())
        throw db::DatabaseError(QStringLiteral("A senha do usuário %1 está vazia").arg(user));
    db::Transaction& tr = admin.transaction();
    db::Query q(admin);
    tr.start();
    // A user's password cannot be a parameter of the statement: it goes in quoted.
    run(q, QStringLiteral("CREATE OR ALTER USER %1 PASSWORD %2").arg(user.toUpper(), quoted(password)));
    tr.commit();
}

} // namespace talvera::schema
