#pragma once
// The program's own user on the state server: a role that holds exactly the
// privileges the program uses on a main or archive database, table by table,
// and a user that has the role. Made by the server's administrator with
// talvera-makedata --grant; the program signs in with the user and the role
// of the settings file.

#include <QString>
#include <QStringList>

namespace talvera::db {
class Database;
}

namespace talvera::schema {

// The role's name.
inline constexpr const char* kProgramRole = "TALVERA";

// The GRANT statements of the role, one per table.
QStringList programGrants();

// On a main or archive database, connected as an administrator: creates the
// role if it is missing, takes away whatever it held and grants it the
// program's privileges, then gives it to `user`. Running it again brings an
// older database's grants up to date. Throws db::DatabaseError.
void grantProgramRole(db::Database& admin, const QString& user);

// Creates `user` on the server of the connection, or sets its password when it
// exists. Throws db::DatabaseError naming what was refused.
void setServerUser(db::Database& admin, const QString& user, const QString& password);

// Throws db::DatabaseError unless the user name can stand as it is in SQL
// (letters, digits, '_' and '$', from a letter, at most 31 characters; it is
// upper-cased) and differs from the role's, as the server requires.
void checkUserName(const QString& user);

} // namespace talvera::schema
