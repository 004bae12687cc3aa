#pragma once
// Writing off the numbers Vorq's data shows as used: its DOS version's dBASE
// files or its Windows version's Firebird database. Both imports mark the
// movement rows of the month's numbers, record each number once in TBBAIXA,
// register hospitals in TBHOSP and the month's municipalities of origin in
// TBBAIXAMES, all in one transaction on the main connection.
//
// The work goes to the database in EXECUTE BLOCK batches that run, row after
// row, the same checks and writes as one statement per row would.

#include "core/write.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace talvera {
class DataModule;
}

namespace talvera::writeoff {

class DbaseTable;

// A hospital of Vorq's register (F030).
struct Hospital {
    QString cnpj;
    QString name;
};

// One admission record of the month (F110), with its number split.
struct Admission {
    double numero = 0; // 0 (and dv 0) when N_AIH is not 13 digits
    double dv = 0;
    QString residence;       // MUN_RES
    QString admission;       // MUN_INT
    QString patient;         // NOME_PAC
    QString cnpj;            // CGC_HSP
};

struct DosMonth {
    std::vector<Hospital> hospitals;    // every F030 record, in file order
    std::vector<Admission> admissions;  // the F110 records of the competence, in file order
};

// One laudo of the release month in a Vorq database.
struct Laudo {
    double numaih = 0;
    double dvaih = 0;
    QString origin;    // MUNORIG
    QString admission; // MUNINTERN
    QString patient;   // PACIENTE
    QString cnes;
    QString folha;     // FOLHA and SEQUENCIA, which name the laudo in a refusal
    QString sequencia;
};

// What an import did.
struct ImportSummary {
    qint64 rowsRead = 0;
    qint64 writtenOff = 0;        // new TBBAIXA rows
    qint64 alreadyWrittenOff = 0; // found in TBMOVIM, TBBAIXA already had it
    qint64 notDistributed = 0;    // not in TBMOVIM
    qint64 unreadable = 0;        // number 0 (N_AIH not 13 digits, a laudo without one), not distributed
    qint64 hospitalsAdded = 0;
    qint64 municipalitiesRecorded = 0;
    // One line per figure, for the closing message.
    QString text() const;
    bool operator==(const ImportSummary&) const = default;
};

// Called as the work goes, with the phase's name; returning false cancels it.
using Progress = std::function<bool(const QString& phase, qint64 done, qint64 total)>;

// "MMAA" of the competence selection: March 2016 gives "0316".
QString competenceText(int month, int year);

// --- the DOS files ---------------------------------------------------------

// The three files the import opens, looked for in `directory` in the order
// F110, F030, M01.
struct DosFiles {
    std::unique_ptr<DbaseTable> f110;
    std::unique_ptr<DbaseTable> f030;
    std::unique_ptr<DbaseTable> m01;
    DosFiles();
    ~DosFiles();
    DosFiles(DosFiles&&) noexcept;
    DosFiles& operator=(DosFiles&&) noexcept;
};
// The message of the first file that is not there, or empty when `files`
// holds all three. A file that is there but unusable throws db::DatabaseError.
QString openDosFiles(const QString& directory, DosFiles& files);

// Reads every hospital and the admissions of the competence. A value too long
// for its column throws db::DatabaseError naming the file, record and field.
DosMonth readDosMonth(DosFiles& files, const QString& competence, const Progress& progress = {});

// --- the Windows database --------------------------------------------------

// How long the source may take to answer before it is abandoned.
inline constexpr int kSourceAnswerSeconds = 10;

// Connects the import connection to `path` (the previous one is closed) and
// returns the name of the first TABMUN row; empty when TABMUN has none.
// The source is a database from outside: attached without its triggers, it
// must hold TABMUN and LAUDO as base tables of stored columns, and is read in
// a read-only transaction. An unreachable path, a source that does not answer
// within `answerSeconds` and one of the wrong kind throw with a message that
// names it; `keepWaiting` returning false while it is awaited stops the wait
// (db::Cancelled).
QString connectVorqDatabase(DataModule& dm, const QString& path, bool& hasMunicipality,
                            const std::function<bool()>& keepWaiting = {},
                            int answerSeconds = kSourceAnswerSeconds);
// The laudos released in the month, in the database's order, each column
// converted to what the import needs whatever type the source declared:
// numbers held as text or floating point read as numbers, the blanks that pad
// CHAR columns dropped, characters the main database cannot hold as '?'. A
// value that is not a number, or a text too long for its column, throws
// db::DatabaseError naming the laudo and the field.
std::vector<Laudo> readLaudos(DataModule& dm, int month, int year);

// --- writing off -----------------------------------------------------------

// Both write in one transaction on the main connection: all of it, or nothing
// (the result carries the database's error, or `cancelled`).
db::WriteResult importDos(DataModule& dm, const DosMonth& data, int year, int month, ImportSummary& summary,
                          const Progress& progress = {});
db::WriteResult importWindows(DataModule& dm, const std::vector<Laudo>& laudos, int year, int month,
                              ImportSummary& summary, const Progress& progress = {});

} // namespace talvera::writeoff
