#pragma once
// The Vorq imports written the literal way, one statement per row: look the
// number up, mark it, look TBBAIXA up, insert, and so on. The program's own
// import sends the same work in batches; this reference is kept beside the
// tests and the benchmark that compare the two, for results and for speed.

#include "writeoff/vorqimport.h"

namespace talvera::test {

// Which way an import writes: the program's (batched) or this reference's.
enum class Method { Batched, RowByRow };

db::WriteResult importDos(DataModule& dm, const writeoff::DosMonth& data, int year, int month,
                          writeoff::ImportSummary& summary, const writeoff::Progress& progress, Method method);
db::WriteResult importWindows(DataModule& dm, const std::vector<writeoff::Laudo>& laudos, int year, int month,
                              writeoff::ImportSummary& summary, const writeoff::Progress& progress, Method method);

} // namespace talvera::test
