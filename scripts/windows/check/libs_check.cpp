// GoogleTest and GoogleMock run a dBASE file written and read back with shapelib.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdio>
#include <string>

// Writes one record with a 20-character string field, closes the file, then reopens it with the
// default hooks. The reopened file must hold one record, the same text and the code page given at
// creation.
TEST(Sysroot, DbaseRoundTrip)
{
    const std::string base = testing::TempDir() + "talvera_sysroot_check";
    DBFHandle out = DBFCreateEx((base + ".dbf").c_str(), "LDID/87");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(DBFAddField(out, "NAME", FTString, 20, 0), 0);
    ASSERT_TRUE(DBFWriteStringAttribute(out, 0, 0, "SAO PAULO"));
    DBFClose(out);

    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    DBFHandle in = DBFOpenLL((base + ".dbf").c_str(), "rb", &hooks);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(DBFGetRecordCount(in), 1);
    EXPECT_THAT(std::string(DBFReadStringAttribute(in, 0, 0)), testing::StrEq("SAO PAULO"));
    EXPECT_STREQ(DBFGetCodePage(in), "LDID/87");
    DBFClose(in);
    // Both files are removed; the .cpg file is where shapelib keeps the code page.
    std::remove((base + ".dbf").c_str());
    std::remove((base + ".cpg").c_str());
}

int main(int argc, char** argv)
{
    // InitGoogleMock also initialises GoogleTest and takes both libraries' flags from the command
    // line.
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
