/*
 * Exercises a combo box bound to a paged model, where column 0 holds each row's key and column 1
 * its display text, and further rows arrive only when the model is asked to fetch. Each fixture
 * test builds the model and the combo together and records every row passed to onRowChosen. That
 * record lets a test tell a choice reported to the program apart from a key change signalled
 * through keyChanged. The tests drive the key property, keyboard choice, typing, reversed reloads,
 * and closing and reopening the list. Each checks the current index, the key and how many rows the
 * model had to read.
 */
#include "widgets/lookupcombo.h"

#include "pagedmodel.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using talvera::widgets::LookupCombo;

namespace {

// Ten of fifty rows loaded at first, ten more per fetch.
class LookupComboTest : public testing::Test {
protected:
    LookupComboTest() : model(50, 10, 10), combo(&model, 0, 1)
    {
        // Every reported row is appended, so tests can count reports: once per real choice, none
        // when rows merely arrive.
        combo.onRowChosen = [this](int row) { chosen.push_back(row); };
    }

    // Declared before combo because members are built in declaration order, and combo's
    // constructor receives this model's address.
    PagedModel model;
    LookupCombo combo;
    std::vector<int> chosen;
};

TEST_F(LookupComboTest, StartsWithNoChoice)
{
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.property("key").toString(), QString());
}

TEST_F(LookupComboTest, KeyBeyondLoadedRowsFetchesOnlyUntilFound)
{
    QSignalSpy keys(&combo, &LookupCombo::keyChanged);
    ASSERT_TRUE(combo.setProperty("key", model.keyOf(35)));

    EXPECT_EQ(combo.currentIndex(), 35);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Item %1").arg(model.keyOf(35)));
    EXPECT_EQ(combo.property("key").toString(), model.keyOf(35));
    // Row 35 is not in the first page of rows 0 to 9. Each fetch adds ten rows, so three fetches
    // give 40 rows, and fetching stops there instead of reading all 50.
    EXPECT_EQ(model.rowCount(), 40);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.at(0).at(0).toString(), model.keyOf(35));
    EXPECT_EQ(chosen, std::vector<int>{35});
}

TEST_F(LookupComboTest, AbsentOrEmptyKeyClearsTheChoice)
{
    // Runs once with a key no row has and once with an empty key, and each pass first chooses row
    // 2 so that there is a choice to clear.
    for (const QString& absent : {QStringLiteral("9999"), QString()}) {
        combo.setProperty("key", model.keyOf(2));
        QSignalSpy keys(&combo, &LookupCombo::keyChanged);
        combo.setProperty("key", absent);
        EXPECT_EQ(combo.currentIndex(), -1) << absent.toStdString();
        EXPECT_EQ(combo.property("key").toString(), QString());
        ASSERT_EQ(keys.size(), 1);
        EXPECT_EQ(keys.at(0).at(0).toString(), QString());
    }
    // Row 2 is reported once per pass. Clearing reports no row to onRowChosen, only an empty key
    // through keyChanged.
    EXPECT_EQ(chosen, (std::vector<int>{2, 2}));
}

TEST_F(LookupComboTest, RowsArrivingDoNotChooseOnTheirOwn)
{
    // A separate model whose single fetch brings ten rows, as the row count checked below shows.
    // After setup the combo follows it instead of the fixture's model.
    PagedModel empty(30, 10, 0);
    combo.setup(&empty, 0, 1);
    empty.fetchMore({});
    EXPECT_EQ(empty.rowCount(), 10);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(LookupComboTest, UserChoiceReportsKeyAndRow)
{
    QSignalSpy keys(&combo, &LookupCombo::keyChanged);
    // With nothing chosen, the first Down picks row 0 and the second picks row 1, and each is
    // reported as a choice.
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.property("key").toString(), model.keyOf(1));
    EXPECT_EQ(chosen, (std::vector<int>{0, 1}));
    EXPECT_EQ(keys.last().at(0).toString(), model.keyOf(1));
}

TEST_F(LookupComboTest, ReReadListKeepsTheChosenKey)
{
    combo.setProperty("key", model.keyOf(3));
    const QString key = combo.key();
    chosen.clear();
    QSignalSpy keys(&combo, &LookupCombo::keyChanged);

    model.reloadReversed(); // the key is now at row 46, beyond the first page
    EXPECT_EQ(combo.key(), key);
    // With fifty rows reversed, row 3 moves to 50 - 1 - 3 = 46. The combo reads on to find the
    // held key there and reports the new row without signalling keyChanged, because the key itself
    // did not change.
    EXPECT_EQ(combo.currentIndex(), 46);
    EXPECT_EQ(chosen, std::vector<int>{46});
    EXPECT_TRUE(keys.isEmpty());
}

TEST_F(LookupComboTest, AClosedAndReopenedListKeepsTheKey)
{
    combo.setProperty("key", model.keyOf(23));
    chosen.clear();
    QSignalSpy keys(&combo, &LookupCombo::keyChanged);
    model.close();
    EXPECT_EQ(combo.property("key").toString(), model.keyOf(23)) << "held while the list is closed";
    model.reopen();
    EXPECT_EQ(combo.property("key").toString(), model.keyOf(23));
    EXPECT_EQ(combo.currentIndex(), 23);
    EXPECT_EQ(chosen, std::vector<int>{23});
    EXPECT_TRUE(keys.isEmpty());

    // A key the re-read list no longer has is no choice.
    combo.setProperty("key", "9999");
    model.close();
    model.reopen();
    EXPECT_EQ(combo.property("key").toString(), QString());
}

// Uses a plain QStandardItemModel, so no paging is involved. The lowercase "ce" still matches only
// the third row's display text, so the match ignores case.
TEST(LookupCombo, TypingSearchesTheDisplayText)
{
    QStandardItemModel list;
    for (const auto& [key, name] : {std::pair{"1", "Amapá"}, {"2", "Bahia"}, {"3", "Ceará"}})
        list.appendRow({new QStandardItem(QString::fromUtf8(key)), new QStandardItem(QString::fromUtf8(name))});
    LookupCombo combo(&list, 0, 1);
    QTest::keyClicks(&combo, QStringLiteral("ce"));
    EXPECT_EQ(combo.key(), QStringLiteral("3"));
}

// A code typed in full finds its row though the list has not read it yet,
// rather than leaving an earlier row that matched the first digits.
TEST_F(LookupComboTest, TypingReadsOnUntilTheTypedTextIsFound)
{
    // Types "Item " and the first character of row 1's key, which already matches a loaded row.
    // The rest of row 45's text then follows, and that full text only exists past the first page.
    QTest::keyClicks(&combo, QStringLiteral("Item %1").arg(model.keyOf(1)).left(6));
    const QString far = QStringLiteral("Item %1").arg(model.keyOf(45));
    QTest::keyClicks(&combo, far.mid(6));
    EXPECT_EQ(combo.currentIndex(), 45) << combo.currentText().toStdString();
    EXPECT_EQ(combo.property("key").toString(), model.keyOf(45));
}

} // namespace
