#pragma once
// Measurements of the distributed-number consultation, shared by the
// consultation group (1,000,000 rows) and the scale group (10,000,000).

namespace talvera {
class DataModule;
namespace db {
class DatasetModel;
}
namespace ranges {
class TfmCmovim;
}
} // namespace talvera

namespace talvera::bench {

// The grid's columns of the movement listing.
db::DatasetModel* movementModel(DataModule& dm);

// Seconds to the listing's first screen, unfiltered: open, fetch, paint.
double firstScreenSeconds(DataModule& dm, db::DatasetModel& model);

// The form's Pesquisar, unfiltered, against the same answers got the
// one-statement-per-count way: the three count statements and the listing's
// first screen, one after another. Best of each over a few rounds.
struct SearchTimes {
    double form = 0;
    double threeCounts = 0;
    double ratio() const { return threeCounts / form; }
};
SearchTimes searchTimes(DataModule& dm, ranges::TfmCmovim& form, db::DatasetModel& model, int rounds = 4);

} // namespace talvera::bench
