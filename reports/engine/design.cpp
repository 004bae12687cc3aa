/*
 * Builds banded report designs and lays them out over a record source into a Document. Band
 * helpers append an Item and return it for the chained setters; totals, the date and the page
 * number are computed items that read the run through Printing. ReportDesign::layout hands the
 * work to a Paginator, which copies the bands and groups, resolves field names to source indexes,
 * checks band heights, and then walks the rows once. On that walk it prints group footers and
 * headers where keys change, the detail for each row and the running totals, and it breaks the
 * page when a band does not fit. Handlers and computed texts receive the Paginator as Printing.
 */
#include "reports/engine/design.h"

#include "core/errors.h"
#include "reports/engine/format.h"
#include "reports/engine/source.h"

#include <QHash>

namespace talvera::reports {

namespace {

// Sets only the position and width; the kind stays Text and each caller fills in the content.
Item textItem(double left, double top, double width)
{
    Item item;
    item.left = left;
    item.top = top;
    item.width = width;
    return item;
}

} // namespace

Item& Band::label(const QString& text, double left, double top, double width)
{
    Item item = textItem(left, top, width);
    item.literal = text;
    items.push_back(std::move(item));
    // The reference points into the vector, so a later item added to the same band may reallocate
    // and invalidate it.
    return items.back();
}

Item& Band::field(const QString& fieldName, double left, double top, double width, const QString& picture)
{
    Item item = textItem(left, top, width);
    item.field = fieldName;
    item.picture = picture;
    items.push_back(std::move(item));
    return items.back();
}

Item& Band::computed(TextFunction text, double left, double top, double width)
{
    Item item = textItem(left, top, width);
    item.compute = std::move(text);
    items.push_back(std::move(item));
    return items.back();
}

Item& Band::total(int totalId, double left, double top, double width, const QString& picture)
{
    // The id and picture are captured by value and the total is read at print time, so a group
    // footer shows the value reached at its last row.
    return computed([totalId, picture](const Printing& p) { return formatNumber(p.total(totalId), picture); },
                    left, top, width);
}

Item& Band::rule(double left, double top, double width, double thickness)
{
    Item item = textItem(left, top, width);
    item.kind = Item::Kind::Rule;
    item.thickness = thickness;
    items.push_back(std::move(item));
    return items.back();
}

Item& Band::date(double left, double top, double width)
{
    return computed([](const Printing& p) { return formatDate(p.date()); }, left, top, width);
}

Item& Band::pageNumber(double left, double top, double width)
{
    return computed([](const Printing& p) { return QString::number(p.page()); }, left, top, width);
}

Group& ReportDesign::addGroup(const QString& field, bool newPage)
{
    Group g;
    g.field = field;
    g.newPage = newPage;
    groups.push_back(std::move(g));
    return groups.back();
}

int ReportDesign::sum(const QString& field, int group)
{
    totals.push_back({Total::Kind::Sum, field, group});
    // A total's id is its position in totals, the index that Printing::total takes.
    return static_cast<int>(totals.size() - 1);
}

int ReportDesign::count(int group)
{
    totals.push_back({Total::Kind::Count, QString(), group});
    return static_cast<int>(totals.size() - 1);
}

namespace {

// Tolerance for comparing millimetre heights, so a band that exactly fills the remaining space is
// not pushed to a new page.
constexpr double kEpsilon = 1e-6;
constexpr int kProgressRows = 256;

// One run of a design over a source. The bands are copies, so handlers may
// change their items without touching the design.
class Paginator : public Printing {
public:
    Paginator(const ReportDesign& design, RecordSource& source, const LayoutOptions& options)
        : design_(design), source_(source), options_(options), titleBand_(design.titleBand),
          pageHeader_(design.pageHeader), detail_(design.detail), summary_(design.summary),
          pageFooter_(design.pageFooter), groups_(design.groups), totals_(design.totals.size(), 0.0)
    {
        date_ = options.date.isValid() ? options.date : QDate::currentDate();
    }

    Document run();

    Item& item(const QString& name) override
    {
        // named_ points into this run's band copies. QHash::insert replaces an earlier entry, so
        // when names repeat, the last one in bands() order wins.
        const auto it = named_.constFind(name);
        if (it == named_.constEnd())
            throw db::DatabaseError(QStringLiteral("Relatório %1: componente %2 não existe").arg(design_.title, name));
        return **it;
    }
    QVariant value(const QString& field) const override
    {
        const int i = source_.fieldIndex(field);
        // row_ is -1 only when the source has no rows; fields then read as empty.
        return i < 0 || row_ < 0 ? QVariant() : source_.value(i);
    }
    QString text(const QString& field) const override
    {
        const int i = source_.fieldIndex(field);
        return i < 0 || row_ < 0 ? QString() : source_.displayText(i);
    }
    // The current page is always the last one added, so the page count is its 1-based number.
    int page() const override { return static_cast<int>(doc_.pageCount()); }
    QDate date() const override { return date_; }
    double total(int id) const override
    {
        // An unknown id reads as 0 instead of failing.
        return id >= 0 && static_cast<size_t>(id) < totals_.size() ? totals_[static_cast<size_t>(id)] : 0.0;
    }

private:
    enum class Role { PageHeader, PageFooter, Repeated, Body };

    std::vector<Band*> bands();
    void prepareBands();
    void checkHeights();
    void moveTo(int row);
    QString key(int group) const;
    QString textOf(const Item& item) const;
    void print(Band& band, Role role);
    void place(const Band& band, double y);
    void startPage();
    void finishPage();
    void newPage(int repeatedGroups);
    void accumulate();

    const ReportDesign& design_;
    RecordSource& source_;
    const LayoutOptions& options_;
    QDate date_;
    Band titleBand_;
    Band pageHeader_;
    Band detail_;
    Band summary_;
    Band pageFooter_;
    std::deque<Group> groups_;
    std::vector<double> totals_;
    // Each entry matches the total at the same index; counts hold -1 because they read no field.
    std::vector<int> totalFields_;
    // Each entry matches the group at the same index.
    std::vector<int> groupFields_;
    QHash<QString, Item*> named_;

    Document doc_;
    Page* page_ = nullptr;
    int row_ = -1;
    double y_ = 0;
    double bottom_ = 0;
    int openGroups_ = 0;      // groups whose header printed and whose footer did not
    bool pageHasBody_ = false; // a band with content printed below the repeated headings
    // True while newPage reprints the group headers; an overflow at that point throws instead of
    // starting yet another page.
    bool repeating_ = false;
};

std::vector<Band*> Paginator::bands()
{
    // These pointers stay valid for the run because the copies are members and groups_ is a deque
    // that gets no new groups.
    std::vector<Band*> all{&titleBand_, &pageHeader_, &detail_, &summary_, &pageFooter_};
    for (Group& g : groups_) {
        all.push_back(&g.header);
        all.push_back(&g.footer);
    }
    return all;
}

void Paginator::prepareBands()
{
    for (Band* band : bands()) {
        for (Item& it : band->items) {
            if (!it.name.isEmpty())
                named_.insert(it.name, &it);
            it.resolvedField = -1;
            // Computed, literal and rule items keep -1, which sends textOf to the compute function
            // or the literal.
            if (it.compute || it.field.isEmpty() || it.kind == Item::Kind::Rule)
                continue;
            it.resolvedField = source_.fieldIndex(it.field);
            if (it.resolvedField < 0)
                throw db::DatabaseError(
                    QStringLiteral("Relatório %1: o campo %2 não existe nos dados").arg(design_.title, it.field));
        }
    }
    for (const Group& g : groups_) {
        const int i = source_.fieldIndex(g.field);
        if (i < 0)
            throw db::DatabaseError(
                QStringLiteral("Relatório %1: o campo %2 do grupo não existe nos dados").arg(design_.title, g.field));
        groupFields_.push_back(i);
    }
    for (const Total& t : design_.totals) {
        const int i = t.kind == Total::Kind::Sum ? source_.fieldIndex(t.field) : -1;
        if (t.kind == Total::Kind::Sum && i < 0)
            throw db::DatabaseError(
                QStringLiteral("Relatório %1: o campo %2 do total não existe nos dados").arg(design_.title, t.field));
        totalFields_.push_back(i);
    }
}

void Paginator::checkHeights()
{
    const PageSetup& setup = design_.page;
    // Every band except the page header and footer must fit between them on its own; for example,
    // a 297 mm page with 10 mm margins, a 20 mm header and a 10 mm footer leaves 247 mm. A body of
    // 0 mm or less throws whatever the bands are.
    const double body = setup.height() - 2 * setup.margin - pageHeader_.height - pageFooter_.height;
    for (Band* band : bands()) {
        if (band == &pageHeader_ || band == &pageFooter_)
            continue;
        if (band->height > body + kEpsilon || body <= 0)
            throw db::DatabaseError(
                QStringLiteral("Relatório %1: uma faixa de %2 mm não cabe na página (%3 mm livres)")
                    .arg(design_.title, QString::number(band->height, 'f', 1), QString::number(body, 'f', 1)));
    }
}

void Paginator::moveTo(int row)
{
    // row_ changes only when the source really moved, so a failed move leaves it on the previous
    // row.
    if (row_ != row && source_.moveTo(row))
        row_ = row;
}

QString Paginator::key(int group) const
{
    // Group keys are compared as strings.
    return source_.value(groupFields_[static_cast<size_t>(group)]).toString();
}

QString Paginator::textOf(const Item& it) const
{
    // The order is the compute function, then the field, then the literal; a field item prints
    // empty when there are no rows.
    if (it.compute)
        return it.compute(*this);
    if (it.resolvedField >= 0) {
        if (row_ < 0)
            return {};
        if (!it.picture.isEmpty())
            return formatNumber(source_.value(it.resolvedField), it.picture);
        return source_.displayText(it.resolvedField);
    }
    return it.literal;
}

void Paginator::place(const Band& band, double y)
{
    const double left = design_.page.margin;
    QStringList fileLine;
    bool hasFileValues = false;
    for (const Item& it : band.items) {
        // A hidden item gives neither page text nor a file value.
        if (!it.visible)
            continue;
        PageItem out;
        out.x = left + it.left;
        out.y = y + it.top;
        out.width = it.width;
        if (it.kind == Item::Kind::Rule) {
            out.kind = PageItem::Kind::Rule;
            out.thickness = it.thickness;
            page_->items.push_back(std::move(out));
            continue;
        }
        QString text = textOf(it);
        // An empty value still takes its place in the file line, which keeps later values in their
        // columns; only the page skips it.
        if (it.toFile) {
            fileLine << text;
            hasFileValues = true;
        }
        if (text.isEmpty())
            continue;
        out.text = std::move(text);
        out.align = it.align;
        out.font = doc_.fontIndex(it.font);
        page_->items.push_back(std::move(out));
    }
    if (hasFileValues)
        doc_.addFileLine(fileLine);
}

void Paginator::print(Band& band, Role role)
{
    // The handler runs before the height is read and before the items are placed, so changes made
    // through Printing::item show in this print.
    if (band.beforePrint)
        band.beforePrint(*this);
    const double h = band.height;
    // The page footer sits in a reserved strip and never breaks the page. For example, with
    // bottom_ at 277, y_ at 270 and a 10 mm band, 280 exceeds 277, so a new page starts with the
    // open groups' headers. If the band still does not fit below them, or it is itself a page
    // header or a repeated header, a new page cannot help and the run throws.
    if (role != Role::PageFooter && h > 0 && y_ + h > bottom_ + kEpsilon) {
        if (repeating_ || role == Role::PageHeader)
            throw db::DatabaseError(
                QStringLiteral("Relatório %1: os cabeçalhos repetidos não cabem na página").arg(design_.title));
        newPage(openGroups_);
        if (y_ + h > bottom_ + kEpsilon)
            throw db::DatabaseError(QStringLiteral("Relatório %1: uma faixa não cabe na página").arg(design_.title));
    }
    if (role == Role::PageFooter) {
        // The footer is drawn bottom-aligned, for example at 297 - 10 - 10 = 277 mm, exactly where
        // bottom_ stops the body.
        place(band, design_.page.height() - design_.page.margin - h);
    } else {
        place(band, y_);
        y_ += h;
        // The title and the group headers are also printed as Body, so they too count as content.
        if (role == Role::Body && h > 0)
            pageHasBody_ = true;
    }
    if (band.afterPrint)
        band.afterPrint(*this);
}

void Paginator::startPage()
{
    page_ = &doc_.addPage();
    y_ = design_.page.margin;
    // bottom_ keeps the page footer's height free on every page.
    bottom_ = design_.page.height() - design_.page.margin - pageFooter_.height;
    pageHasBody_ = false;
    print(pageHeader_, Role::PageHeader);
}

void Paginator::finishPage()
{
    print(pageFooter_, Role::PageFooter);
}

void Paginator::newPage(int repeatedGroups)
{
    finishPage();
    startPage();
    repeating_ = true;
    // Only the outer repeatedGroups groups are repeated, and only those with reprintHeader set.
    for (int g = 0; g < repeatedGroups; ++g) {
        if (groups_[static_cast<size_t>(g)].reprintHeader)
            print(groups_[static_cast<size_t>(g)].header, Role::Repeated);
    }
    repeating_ = false;
}

void Paginator::accumulate()
{
    for (size_t i = 0; i < totals_.size(); ++i) {
        if (design_.totals[i].kind == Total::Kind::Count)
            totals_[i] += 1;
        else
            totals_[i] += source_.value(totalFields_[i]).toDouble();
    }
}

Document Paginator::run()
{
    prepareBands();
    checkHeights();
    doc_.setTitle(design_.title);
    doc_.setPageSetup(design_.page);
    if (design_.fileOutput)
        doc_.setFileOutput(design_.defaultFileName);

    const bool hasRows = source_.moveTo(0);
    // With no rows, row_ at -1 makes field items and Printing values empty.
    row_ = hasRows ? 0 : -1;
    startPage();
    print(titleBand_, Role::Body);
    // A run without rows prints only the page header, the title, the optional note and the page
    // footer: no group bands, detail or summary.
    if (!hasRows) {
        if (design_.noRecordsNote) {
            Band note;
            note.height = 8;
            // The note band is built after prepareBands, so its label cannot be found by name.
            note.label(kNoRecords, 0, 2, 80);
            print(note, Role::Body);
        }
        finishPage();
        return std::move(doc_);
    }

    const int n = static_cast<int>(groups_.size());
    std::vector<QString> keys(static_cast<size_t>(n));
    int row = 0;
    for (;;) {
        // level is the outermost group whose key changed, or n when none did; the first row uses
        // 0, so it opens every group.
        int level = 0;
        if (row > 0) {
            level = n;
            for (int g = 0; g < n; ++g) {
                if (key(g) != keys[static_cast<size_t>(g)]) {
                    level = g;
                    break;
                }
            }
        }
        // For example, with groups A and B and only B's key changed, level is 1: B's footer prints
        // on the previous row, then B's header prints on this row, while A stays open.
        if (row > 0 && level < n) {
            // The ending groups' footers see their last row.
            moveTo(row - 1);
            for (int g = n - 1; g >= level; --g) {
                print(groups_[static_cast<size_t>(g)].footer, Role::Body);
                // Lowering openGroups_ after each footer means a page break inside the footers
                // repeats only the groups still open.
                openGroups_ = g;
            }
            moveTo(row);
            bool newPageWanted = false;
            for (int g = level; g < n; ++g)
                newPageWanted = newPageWanted || groups_[static_cast<size_t>(g)].newPage;
            // A new page is taken only when the page already holds body content, so a break never
            // leaves a page of headings alone.
            if (newPageWanted && pageHasBody_)
                newPage(level);
        }
        for (int g = level; g < n; ++g) {
            keys[static_cast<size_t>(g)] = key(g);
            for (size_t t = 0; t < totals_.size(); ++t) {
                // Totals tied to the starting group or an inner one restart before its header
                // prints; totals with group -1 never restart.
                if (design_.totals[t].group >= g)
                    totals_[t] = 0;
            }
            print(groups_[static_cast<size_t>(g)].header, Role::Body);
            openGroups_ = g + 1;
        }
        // The row is added before the detail prints, so the detail's totals include it.
        accumulate();
        print(detail_, Role::Body);
        ++row;
        // The total passed is 0 because the row count is not known in advance.
        if (options_.progress && row % kProgressRows == 0 && !options_.progress(row, 0))
            throw db::Cancelled(QStringLiteral("Relatório cancelado"));
        // When the move fails the loop ends with row_ and the source still on the last row, so the
        // closing footers and the summary see that row's values.
        if (!source_.moveTo(row))
            break;
        row_ = row;
    }
    // source_ still stands on the last row.
    for (int g = n - 1; g >= 0; --g) {
        print(groups_[static_cast<size_t>(g)].footer, Role::Body);
        openGroups_ = g;
    }
    print(summary_, Role::Body);
    finishPage();
    return std::move(doc_);
}

} // namespace

Document ReportDesign::layout(RecordSource& source, const LayoutOptions& options) const
{
    Paginator paginator(*this, source, options);
    return paginator.run();
}

} // namespace talvera::reports
