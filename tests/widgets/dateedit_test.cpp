/*
 * Checks DateEdit's date property, its text and its valueChanged signal: it starts empty, shows a
 * set date as day/month/year, empties on an invalid date, reads eight typed digits as a date, lets
 * Tab leave it while empty, and empties once its whole text is erased.
 */
#include "widgets/dateedit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using talvera::widgets::DateEdit;

namespace {

TEST(DateEdit, StartsEmpty)
{
    DateEdit edit;
    EXPECT_FALSE(edit.property("date").toDate().isValid());
    EXPECT_TRUE(edit.text().trimmed().isEmpty());
}

TEST(DateEdit, ShowsSetDateAndEmptiesOnInvalidDate)
{
    DateEdit edit;
    QSignalSpy changed(&edit, &DateEdit::valueChanged);
    ASSERT_TRUE(edit.setProperty("date", QDate(2016, 3, 5)));
    EXPECT_EQ(edit.property("date").toDate(), QDate(2016, 3, 5));
    EXPECT_EQ(edit.text(), QStringLiteral("05/03/2016"));

    ASSERT_TRUE(edit.setProperty("date", QDate()));
    EXPECT_FALSE(edit.property("date").toDate().isValid());
    EXPECT_TRUE(edit.text().trimmed().isEmpty());

    // Each change emits valueChanged once and carries the new date, the invalid one included: two
    // changes give two signals.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(0).at(0).toDate(), QDate(2016, 3, 5));
    EXPECT_FALSE(changed.at(1).at(0).toDate().isValid());
}

TEST(DateEdit, TypingIntoEmptyFieldGivesTheTypedDate)
{
    DateEdit edit;
    edit.show();
    edit.setFocus();
    // Digits alone, with no separators: "25122015" is read as day 25, month 12, year 2015.
    QTest::keyClicks(&edit, QStringLiteral("25122015"));
    EXPECT_EQ(edit.property("date").toDate(), QDate(2015, 12, 25));
}

// An optional date left empty must not hold the operator in the field.
TEST(DateEdit, TabLeavesAnEmptyField)
{
    QWidget window;
    auto* edit = new DateEdit(&window);
    auto* next = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    // The window must be active before focus can be set and Tab can move it between the window's
    // children.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
}

TEST(DateEdit, ErasingTheWholeTextEmptiesIt)
{
    DateEdit edit;
    edit.setDate(QDate(2016, 3, 5));
    // The whole text is selected first, so Delete erases all of it rather than one character.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_FALSE(edit.property("date").toDate().isValid());
}

} // namespace
