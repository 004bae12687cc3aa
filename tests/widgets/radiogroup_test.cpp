/*
 * Exercises a titled group of radio buttons whose itemIndex property is the checked button's
 * position, -1 when none is checked. Setting it from code checks or unchecks buttons without
 * emitting clicked, and an index past the last button reads back as -1. A mouse click both sets
 * itemIndex and emits clicked with that index. Buttons rearranged into columns after the form is
 * built still sit where the group sits in the tab order.
 */
#include "widgets/radiogroup.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using talvera::widgets::RadioGroup;

namespace {

TEST(RadioGroup, ItemIndexFollowsTheCheckedButton)
{
    RadioGroup group(QStringLiteral("Sexo"), {QStringLiteral("Masculino"), QStringLiteral("Feminino")});
    QSignalSpy clicks(&group, &RadioGroup::clicked);
    EXPECT_EQ(group.property("itemIndex").toInt(), -1);

    group.setProperty("itemIndex", 1);
    EXPECT_TRUE(group.button(1)->isChecked());
    EXPECT_EQ(group.property("itemIndex").toInt(), 1);

    group.setProperty("itemIndex", -1);
    EXPECT_FALSE(group.button(0)->isChecked());
    EXPECT_FALSE(group.button(1)->isChecked());
    EXPECT_EQ(group.property("itemIndex").toInt(), -1);

    // There are only two buttons, so 7 leaves none checked.
    group.setProperty("itemIndex", 7);
    EXPECT_EQ(group.property("itemIndex").toInt(), -1);
    EXPECT_TRUE(clicks.isEmpty()); // set by code: no click
}

TEST(RadioGroup, UserClickSignalsTheItem)
{
    RadioGroup group(QStringLiteral("Tipo"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    group.setColumns(2);
    // Showing the group gives the buttons a place on screen, which mouseClick needs to reach
    // button 2.
    group.show();
    QSignalSpy clicks(&group, &RadioGroup::clicked);
    QTest::mouseClick(group.button(2), Qt::LeftButton);
    EXPECT_EQ(group.property("itemIndex").toInt(), 2);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
}

// Laid out in columns after the form was built, the buttons keep the group's
// place in the tab order: Tab from them reaches the next field, not the first.
TEST(RadioGroup, ButtonsRebuiltKeepTheGroupsPlaceInTheTabOrder)
{
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* group = new RadioGroup(QStringLiteral("Sexo"), {QStringLiteral("Masculino"), QStringLiteral("Feminino")},
                                 &window);
    auto* after = new QLineEdit(&window);
    group->setColumns(2);
    group->setItemIndex(0);
    window.show();
    window.activateWindow();
    // Tab only moves focus in an active window, so the test waits for activation before pressing
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(group->button(0)->hasFocus());
    QTest::keyClick(group->button(0), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

} // namespace
