/*
 * Checks where the importer's settings come from and when they suffice. Load starts from compiled
 * defaults and lets the deployment's INI file override single values; MissingSetting and
 * SignInComplete then tell whether an import or a browser sign-in can go ahead. The first test
 * loads before and after writing the file, the second fills the structure by hand.
 */
#include "importer/sources/importersettings.h"
#include "testkit/tempprofile.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

TEST(ImporterSettings, DeployFileOverridesCompiledDefaults) {
    // Must come before the first Load: the settings file lies under this profile's configuration
    // folder, so the defaults are read while no file exists there.
    TempProfile profile;
    const ImporterSettings compiled = ImporterSettings::Load();
    EXPECT_EQ(compiled.TokenEndpoint, "https://accounts.google.com/o/oauth2/token");
    EXPECT_TRUE(
        compiled.ContactsFeedUrl.endsWith("/m8/feeds/contacts/default/full?max-results=999"));
    EXPECT_EQ(compiled.ClientSecret, "") << "no client secret is built in";
    // ClientSecret is empty as well, but only one name is reported, and ClientId is the one.
    EXPECT_EQ(compiled.MissingSetting(), "ClientId");
    EXPECT_EQ(compiled.TimeoutSec, 120);

    {
        // The block ends the life of the QSettings object, whose destructor writes pending values
        // to disk; Load below then finds them in the file.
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
    // This key is not in the file, so the compiled value has to come through unchanged: the file
    // overrides key by key, not as a whole.
    EXPECT_EQ(deployed.AuthorizationEndpoint, compiled.AuthorizationEndpoint);
    EXPECT_EQ(deployed.MissingSetting(), "");
    EXPECT_EQ(deployed.TimeoutSec, 30);
}

// The browser sign-in needs the client and its own endpoints; any one missing stops it.
TEST(ImporterSettings, SignInNeedsEachOfItsSettings) {
    ImporterSettings complete;
    complete.ClientId = "id";
    complete.ClientSecret = "secret";
    complete.SignInAuthorizationEndpoint = "https://provider.test/auth";
    complete.SignInTokenEndpoint = "https://provider.test/token";
    complete.SignInCardDavUrl = "https://provider.test/.well-known/carddav";
    EXPECT_TRUE(complete.SignInComplete());
    // Pointers to members let one loop clear each field in turn. A new setting that sign-in needs
    // has to be added here too.
    for (QString ImporterSettings::*field :
         {&ImporterSettings::ClientId, &ImporterSettings::ClientSecret,
          &ImporterSettings::SignInAuthorizationEndpoint, &ImporterSettings::SignInTokenEndpoint,
          &ImporterSettings::SignInCardDavUrl}) {
        // A fresh copy in each round keeps exactly one setting missing; clearing them in one
        // object would prove only the first field.
        ImporterSettings missing = complete;
        (missing.*field).clear();
        EXPECT_FALSE(missing.SignInComplete());
    }
}

} // namespace
