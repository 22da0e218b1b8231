/*
 * Pins the index order of the version keys, then the values behind those indexes, then the
 * ProgramIdentity texts. Each step leans on the one before: index 3 is FileVersion in the key
 * table, so the same index must supply CtiVERSION and the middle of CtiAGENT.
 */
#include "monitor/store/versioninfo.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(VersionInfo, KeyTable) {
    const char* expected[] = {"Comments",        "CompanyName",      "FileDescription",
                              "FileVersion",     "InternalName",     "LegalCopyright",
                              "LegalTrademarks", "OriginalFilename", "PrivateBuild",
                              "ProductName",     "ProductVersion",   "SpecialBuild"};
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(kVersionKeys[i], expected[i]) << i;
}

TEST(VersionInfo, ValuesOfTheProgram) {
    EXPECT_EQ(GetVersionInfoString(4), "RingWatch");
    EXPECT_TRUE(
        QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(GetVersionInfoString(3)).hasMatch())
        << GetVersionInfoString(3).toStdString();
    EXPECT_TRUE(GetVersionInfoString(5).contains("BRINDLEAF"));
    EXPECT_FALSE(GetVersionInfoString(2).isEmpty()) << "FileDescription";
    // Valid indexes run from 0 to 11, so -1 and 12 are the nearest misses on either side. They
    // give the same empty string as a known key without a value.
    EXPECT_EQ(GetVersionInfoString(-1), "");
    EXPECT_EQ(GetVersionInfoString(12), "");
    EXPECT_EQ(GetVersionInfoString(11), "") << "SpecialBuild has no value";
}

TEST(VersionInfo, IdentityTexts) {
    const ProgramIdentity id = ProgramIdentity::Read();
    EXPECT_EQ(id.CtiPROGRAM, "RingWatch");
    EXPECT_EQ(id.CtiVERSION, GetVersionInfoString(3));
    EXPECT_EQ(id.CtiCOPYRIGHT, GetVersionInfoString(5));
    EXPECT_EQ(id.CtiAGENT, "RingWatch/" + id.CtiVERSION + " " + id.CtiCOPYRIGHT);
}

} // namespace
