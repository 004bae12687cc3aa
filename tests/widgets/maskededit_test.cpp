/*
 * Exercises a line edit that fills a fixed picture of digit places and separators, read and
 * written as plain digits through its digits property. A parameterised table sets digits and
 * compares both the digits read back and the shown text. Further tests type digits, clear the
 * field, and check how a partly filled value is reported. The field's name is reported through
 * scripted messages, when focus leaves for another field or when an action asks refusePartial.
 */
#include "widgets/maskededit.h"
#include "widgets/scriptedmessages.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

using talvera::widgets::MaskedEdit;
using Kind = talvera::widgets::Messages::Kind;

namespace {

// One table row: the mask picture, the value written, the digits expected back and the display
// expected, with blanks for empty places.
struct MaskCase {
    QString picture;
    const char* given;  // set through the digits property
    const char* digits; // read back
    const char* shown;
};

// gtest calls this to name a parameter in failure output, here by picture and written value.
void PrintTo(const MaskCase& c, std::ostream* out)
{
    *out << c.picture.toStdString() << " set \"" << c.given << '"';
}

class MaskedEditDigits : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskedEditDigits, FillsTheMaskAndReadsDigitsBack)
{
    const MaskCase& c = GetParam();
    MaskedEdit edit(c.picture);
    ASSERT_TRUE(edit.setProperty("digits", QString::fromLatin1(c.given)));
    EXPECT_EQ(edit.property("digits").toString(), QString::fromLatin1(c.digits));
    // Empty places show as '_' in displayText. Turning them into spaces and trimming both ends
    // compares only the filled places and separators.
    EXPECT_EQ(edit.displayText().replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed(),
              QString::fromLatin1(c.shown).trimmed());
}

// Separators in a written value are dropped and digits past the picture are cut: thirteen digits
// given to the CPF picture keep eleven, 12345678901. Too few digits fill places from the left and
// leave the rest empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskedEditDigits,
    testing::Values(MaskCase{MaskedEdit::aihPicture, "271610000001", "271610000001", "27.16.1.0.000.001"},
                    MaskCase{MaskedEdit::aihPicture, "27.16.1.0.000.001", "271610000001", "27.16.1.0.000.001"},
                    MaskCase{MaskedEdit::aihPicture, "", "", "  .  . . .   .   "},
                    MaskCase{MaskedEdit::cpfPicture, "12345678901", "12345678901", "123.456.789-01"},
                    MaskCase{MaskedEdit::cpfPicture, "123.456.789-01", "12345678901", "123.456.789-01"},
                    MaskCase{MaskedEdit::cpfPicture, "1234567890199", "12345678901", "123.456.789-01"},
                    MaskCase{MaskedEdit::cpfPicture, "1234", "1234", "123.4  .   -"}));

TEST(MaskedEdit, TypedDigitsSkipTheSeparators)
{
    MaskedEdit edit(MaskedEdit::cpfPicture);
    QSignalSpy changed(&edit, &MaskedEdit::digitsChanged);
    edit.setFocus();
    // The cursor starts at the first place. Typed digits then land in digit places only, stepping
    // over each separator.
    edit.home(false);
    QTest::keyClicks(&edit, QStringLiteral("98765432100"));
    EXPECT_EQ(edit.property("digits").toString(), QStringLiteral("98765432100"));
    EXPECT_TRUE(edit.isComplete());
    EXPECT_EQ(edit.text(), QStringLiteral("987.654.321-00"));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("98765432100"));
}

TEST(MaskedEdit, ClearingLeavesNoDigits)
{
    MaskedEdit edit(MaskedEdit::aihPicture);
    edit.setProperty("digits", QStringLiteral("271610000001"));
    // Clearing the text must also empty the digits property and make the value incomplete again.
    edit.clear();
    EXPECT_EQ(edit.property("digits").toString(), QString());
    EXPECT_FALSE(edit.isComplete());
}

// Every digit place is required: some digits but not all is a partial value,
// told by the field's name when the operator moves on to another field.
TEST(MaskedEdit, LeavingAPartialValueNamesTheField)
{
    // While this scope lives, shown messages are recorded, so the test reads them back by kind.
    talvera::widgets::ScriptedMessagesScope messages;
    QWidget form;
    auto* cpf = new MaskedEdit(MaskedEdit::cpfPicture, &form);
    cpf->setFieldName(QStringLiteral("CPF Médico Solicitante"));
    auto* next = new QLineEdit(&form);
    auto* save = new QPushButton(QStringLiteral("Gravar"), &form);
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : {static_cast<QWidget*>(cpf), static_cast<QWidget*>(next), static_cast<QWidget*>(save)})
        layout->addWidget(w);
    form.show();
    // A widget only takes focus in the active window, so the form is shown and activated before
    // any setFocus, and hasFocus is asserted below.
    QApplication::setActiveWindow(&form);
    const QString told = QStringLiteral("CPF Médico Solicitante: preencha todos os 11 dígitos ou deixe o campo em branco");
    // Per case: digits to load, the widget focus moves to, whether the edit is read-only, and
    // whether the value is partial and is reported on leaving.
    const struct {
        const char* digits;
        QWidget* to;
        bool readOnly;
        bool partial;
        bool tellsOnLeaving;
    } cases[] = {
        {"12345", next, false, true, true},
        {"12345", save, false, true, false}, // the button's own action refuses it
        {"12345", next, true, true, false},  // a loaded value is not the operator's
        {"", next, false, false, false},
        {"12345678901", next, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        cpf->setReadOnly(c.readOnly);
        cpf->setDigits(QString::fromLatin1(c.digits));
        cpf->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(cpf->hasFocus());
        // Cleared after focus enters so that only what leaving produces is counted.
        messages->clear();
        c.to->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(cpf->isPartial(), c.partial);
        EXPECT_EQ(messages->texts(Kind::Information), c.tellsOnLeaving ? QStringList({told}) : QStringList());
        // What an action asks before it reads the value.
        messages->clear();
        // refusePartial answers from the value alone, so the read-only and save-button cases that
        // stayed silent on leaving still refuse here.
        EXPECT_EQ(cpf->refusePartial(), c.partial);
        EXPECT_EQ(messages->texts(Kind::Information), c.partial ? QStringList({told}) : QStringList());
    }
}

} // namespace
