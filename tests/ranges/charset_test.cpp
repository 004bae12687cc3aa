// A distribution on a main database of each character set an installation's
// file may have: saved, and listed with its municipalities' names.
#include "core/datamodule.h"
#include "core/numbers.h"
#include "ranges/distr.h"
#include "tests/support/datadir.h"
#include "tests/support/qtprint.h"
#include "widgets/digitsedit.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"
#include "widgets/scriptedmessages.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace talvera;
using namespace talvera::ranges;
using talvera::test::DataDir;

namespace {

class DistributionCharsetTest : public ::testing::TestWithParam<const char*> {
protected:
    // The parameter string sets this directory's character set and also names the test through
    // charsetName, so each value must stay a valid gtest name (letters, digits, underscores).
    DataDir dir{DataDir::Content::Demo, QString::fromLatin1(GetParam())};
    widgets::ScriptedMessagesScope messages;
    std::unique_ptr<DataModule> dm;

    void SetUp() override
    {
        // The settings come from the directory before the DataModule is built. The main connection
        // is opened and the user set before quMun, whose rows the lookup combos use to show names,
        // is opened.
        const InstallationSettings build = installationFor(dir);
        dm = std::make_unique<DataModule>(Edition::Municipal, build, dir.configFile());
        dm->dbVorqwin.open();
        dm->settings.user = "1";
        dm->dataset("quMun").open();
    }
};

std::string charsetName(const ::testing::TestParamInfo<const char*>& info)
{
    return info.param;
}

TEST_P(DistributionCharsetTest, SavedAndListedWithTheMunicipalitiesNames)
{
    // Checked first so that a later failure can't come from a database built with a different
    // character set.
    EXPECT_EQ(dm->dbAih.charset(), QString::fromLatin1(GetParam()));
    TfmDistr form(*dm);
    form.show();
    form.btInclui->click();
    form.cbMunorig->setProperty("key", "2704302");
    // Read straight after the key is set, so a name with a non-ASCII letter must come back
    // unchanged under this character set.
    EXPECT_EQ(form.cbMunorig->currentText(), "Maceió");
    form.cbMun->setProperty("key", "2700300");
    form.edAno->setProperty("value", 2016);
    form.edMes->setProperty("value", 4);
    // Eleven numbers, in Arapiraca's 2016 category 1 block and past its distributed 001-040.
    const qint64 first = 271610000100;
    const qint64 last = 271610000110;
    form.edInicial->setProperty("digits", QString::number(first));
    form.edDvinic->setProperty("value", numbers::checkDigit(first));
    form.edFinal->setProperty("digits", QString::number(last));
    form.edDvfina->setProperty("value", numbers::checkDigit(last));
    form.rgcategoria->setProperty("itemIndex", 0);
    form.rgtipo->setProperty("itemIndex", 0);
    form.btConfirma->click();
    // An empty list means the save passed every check; any information text is joined into the
    // failure output.
    EXPECT_TRUE(messages->shown().empty()) << messages->texts(widgets::Messages::Kind::Information)
                                                  .join('|')
                                                  .toStdString();

    db::Dataset& listing = dm->dataset("quDistr");
    // Reopened so the listing includes the row just saved.
    listing.close();
    listing.open();
    listing.fetchAll();
    QStringList names;
    for (int row = 0; row < listing.fetchedRows(); ++row) {
        listing.moveTo(row);
        // Only the new distribution starts at first, so the names are its origin and then its
        // reference.
        if (listing.value("INICIAL").toLongLong() == first)
            names << listing.value("nomemunorig").toString() << listing.value("nomemun").toString();
    }
    EXPECT_EQ(names, QStringList({"Maceió", "Arapiraca"}));
}

INSTANTIATE_TEST_SUITE_P(Charsets, DistributionCharsetTest,
                         ::testing::Values("NONE", "WIN1252", "ISO8859_1", "UTF8"), charsetName);

} // namespace
