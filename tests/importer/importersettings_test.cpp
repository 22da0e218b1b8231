#include "importer/sources/importersettings.h"
#include "testkit/tempprofile.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(ImporterSettings, DeployFileOverridesCompiledDefaults) {
    TempProfile profile;
    const ImporterSettings compiled = ImporterSettings::Load();
    EXPECT_EQ(compiled.TokenEndpoint, "https://accounts.google.com/o/oauth2/token");
    EXPECT_TRUE(
        compiled.ContactsFeedUrl.endsWith("/m8/feeds/contacts/default/full?max-results=999"));
    EXPECT_EQ(compiled.ClientSecret, "") << "no client secret is built in";
    EXPECT_EQ(compiled.MissingSetting(), "ClientId");
    EXPECT_EQ(compiled.TimeoutSec, 120);

    {
        QSettings file(ImporterSettings::FilePath(), QSettings::IniFormat);
        file.setValue("ClientId", "id");
        file.setValue("ClientSecret", "secret");
        file.setValue("TokenEndpoint", "https://provider.test/o/oauth2/token");
        file.setValue("CaFile", "/etc/provider-ca.pem");
        file.setValue("TimeoutSec", 30);
    }
    EXPECT_EQ(ImporterSettings::FilePath(), profile.configHome() + "/BRINDLEAF/PhonebookPull.conf");
    const ImporterSettings deployed = ImporterSettings::Load();
    EXPECT_EQ(deployed.ClientId, "id");
    EXPECT_EQ(deployed.TokenEndpoint, "https://provider.test/o/oauth2/token");
    EXPECT_EQ(deployed.CaFile, "/etc/provider-ca.pem");
    EXPECT_EQ(deployed.AuthorizationEndpoint, compiled.AuthorizationEndpoint);
    EXPECT_EQ(deployed.MissingSetting(), "");
    EXPECT_EQ(deployed.TimeoutSec, 30);
}

} // namespace
