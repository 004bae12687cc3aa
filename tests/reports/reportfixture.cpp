/*
 * Builds the data module and report that each report test works on for one edition, and offers
 * helpers to run statements and to read what a preview showed. The constructor opens dbVorqwin and
 * fixes the report date, so dates printed in documents do not depend on the day the test runs.
 * exec runs a statement on an administrator connection of its own, and open reloads a named
 * dataset. shownDocument takes the one previewed document and empties the list. The line helpers
 * split a document's dump into lines whose space-separated fields are the page counted from 1, x,
 * y, flags and then the text.
 */
#include "tests/reports/reportfixture.h"

namespace talvera::test {

ReportFixture::ReportFixture(Edition edition)
{
    const InstallationSettings build = installationFor(dir);
    dm = std::make_unique<DataModule>(edition, build, dir.configFile());
    dm->dbVorqwin.open();
    relato = std::make_unique<reports::TfmRelato>(*dm);
    relato->setReportDate(QDate(2016, 5, 17));
}

// relato is released first, because it was built over *dm.
ReportFixture::~ReportFixture()
{
    relato.reset();
    dm.reset();
}

// Every call opens a separate administrator connection, runs the one statement and closes the
// connection.
void ReportFixture::exec(db::Database& database, const QString& sql, const QVariantList& params)
{
    db::Database admin;
    asAdministrator(admin, database);
    db::Query q(admin);
    q.setStatement(sql, params);
    q.execSql();
    admin.close();
}

void ReportFixture::open(const QString& dataset, const QString& sql, const QVariantList& params)
{
    db::Dataset& ds = dm->dataset(dataset);
    // Closing first makes the dataset reopen with the new statement and parameters.
    ds.close();
    ds.setStatement(sql, params);
    ds.open();
}

reports::Document ReportFixture::shownDocument()
{
    auto& shown = previews->documents;
    // Expects exactly one preview. With none it returns an empty Document. Otherwise it copies the
    // last one and clears the list, so a later call sees only newer previews.
    EXPECT_EQ(shown.size(), 1u);
    if (shown.empty())
        return {};
    reports::Document doc = shown.back();
    shown.clear();
    return doc;
}

QStringList dumpLines(const reports::Document& doc)
{
    return doc.dump().split(u'\n', Qt::SkipEmptyParts);
}

QStringList pageLines(const reports::Document& doc, int page)
{
    QStringList out;
    // Callers count pages from 0, but the dump counts them from 1, so page 0 matches lines that
    // start with "1 ". The trailing space keeps page 0 from also matching "10 ".
    const QString prefix = QString::number(page + 1) + u' ';
    for (const QString& line : dumpLines(doc)) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

QString lineOf(const reports::Document& doc, int page, const QString& text)
{
    for (const QString& line : pageLines(doc, page)) {
        // section from field 4 to the end returns the whole text, so a text with spaces such as "T
        // o t a l" still matches.
        if (line.section(u' ', 4) == text)
            return line;
    }
    return {};
}

double xOf(const QString& line)
{
    return line.section(u' ', 1, 1).toDouble();
}

double yOf(const QString& line)
{
    return line.section(u' ', 2, 2).toDouble();
}

QString flagsOf(const QString& line)
{
    return line.section(u' ', 3, 3);
}

} // namespace talvera::test
