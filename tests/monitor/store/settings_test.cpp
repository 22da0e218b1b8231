/*
 * Checks how the program's settings are loaded, stored, protected and cleared, working on the real
 * settings file and key file inside a temporary profile. A test usually prepares the stored state,
 * builds a TDM through Loaded(), changes fields and calls RegSave(). It then compares the raw
 * stored values or a second Loaded(), which stands for a restart. The files on disk are the only
 * link between two TDM objects, so the order of writing, loading and saving matters in these
 * tests. Where messages are checked, the MessageLog is created before the load or check expected
 * to write them.
 */
#include "common/protect.h"
#include "monitor/platform/netenv.h"
#include "monitor/store/regstore.h"
#include "monitor/store/settings.h"
#include "monitor/store/settingsfile.h"
#include "testkit/messagelog.h"
#include "testkit/rawsettings.h"
#include "testkit/tempprofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Reads the names from the file through its own QSettings, not through a TDM, so a test sees what
// was really stored. Keys of a named section carry it as a prefix, as in "MQTT/Port". Sorting
// makes the list comparable whatever order the keys come in.
QStringList StoredNames() {
    QSettings raw(SettingsFilePath(), QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    keys.sort();
    return keys;
}

// Opens a stored value and also checks that it was protected: a protected value is a byte array,
// while clear text reads as another type and fails the check. The fallback text keeps a value that
// can't be opened apart from a protected empty password, which gives "".
QString Unprotected(const QString& name) {
    const QVariant v = RawValue(name);
    EXPECT_EQ(v.typeId(), QMetaType::QByteArray) << name.toStdString() << " is not protected";
    return UnprotectText(v.toByteArray()).value_or("<does not open>");
}

// The first local address's MAC: the default the program hands to the settings at start.
QString FirstAdapterMac() {
    // The address list is separated by CR LF; section 0 is the text before the first separator, or
    // the whole list when there is one address.
    return GetMacAddress(GetLocalIPList().section("\r\n", 0, 0));
}

// Acts as a program start: a new TDM takes its fields from the store as it is now, and a load also
// writes defaults for names not yet stored. Tests must therefore put files and raw values in place
// before calling it.
TDM Loaded() {
    TDM dm;
    dm.DataModuleCreate(FirstAdapterMac());
    return dm;
}

// Ends with a slash because the sibling's file name is appended to it directly.
QString ProgramFolder() {
    return QCoreApplication::applicationDirPath() + '/';
}

// GoogleTest builds a new fixture for each test, so each one has its own TempProfile, in place
// before the test body runs.
class Settings : public ::testing::Test {
protected:
    TempProfile profile;
};

TEST_F(Settings, FirstStartWritesEveryDefault) {
    const TDM dm = Loaded();

    // The whole list is compared, so a default that is missing fails and so does a name written in
    // excess. A new setting has to be added here: 19 plain names and 10 under MQTT at present.
    QStringList expectedNames = {"Domain",      "Naisen",       "UserId",      "Password",
                                 "StartUp",     "AutoConnect",  "HistoryFile", "CallCNT",
                                 "EventMode",   "SaveFile",     "RunProgrum",  "SMTP_EMAIL",
                                 "SMTP_SERVER", "SMTP_PORT",    "SMTP_AUTH",   "SMTP_ACCOUNT",
                                 "SMTP_PASSWD", "SMTP_MESSAGE", "AdapterMac"};
    // The broker's settings, under [MQTT] (brokersettings_test.cpp).
    expectedNames +=
        {"MQTT/Broker",   "MQTT/Port", "MQTT/TLS",     "MQTT/CaFile", "MQTT/User",
         "MQTT/Password", "MQTT/Site", "MQTT/Publish", "MQTT/Listen", "MQTT/HomeAssistant"};
    expectedNames.sort();
    EXPECT_EQ(StoredNames(), expectedNames);

    // Pairs what the file must hold with what the field must hold, numbers and flags as text:
    // AutoConnect is "0" in the file and false in the field, which QString::number also turns into
    // "0". The two passwords are checked apart, since they are stored protected.
    const struct {
        const char* name;
        QString stored;
        QString field;
    } texts[] = {
        {"Domain", "192.168.1.1", dm.rDOMAIN},
        {"Naisen", "3", dm.rNAISEM},
        {"UserId", "0003", dm.rUSERID},
        {"StartUp", "0", QString::number(dm.rSTARTUP)},
        {"AutoConnect", "0", QString::number(dm.rAUTOCNNECT)},
        {"HistoryFile", "0", QString::number(dm.rHISFILE)},
        {"CallCNT", "0", QString::number(dm.rCallCNT)},
        {"EventMode", "0", QString::number(dm.rEVENTMODE)},
        {"SaveFile", "data.txt", dm.rSAVEFILE},
        {"RunProgrum", "", dm.rRUNPROGRAM},
        {"SMTP_EMAIL", "ringwatch@example.com", dm.rEMAIL},
        {"SMTP_SERVER", "smtp.example.com", dm.rSMTPSV},
        {"SMTP_PORT", "587", dm.rSMTPPORT},
        {"SMTP_AUTH", "1", QString::number(dm.rSMTPAUTH)},
        {"SMTP_ACCOUNT", "xxxxx", dm.rSMTPACCOUNT},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(RawValue(t.name).toString(), t.stored) << t.name;
        EXPECT_EQ(t.field, t.stored) << t.name;
    }

    const QString message = QString::fromUtf16(
        u"[MyNo]に着信しました。\r\n■受信日時：[DateTime]\r\n■発信元：[GetNo]\r\n"
        u"注）本メールに返信することはできません");
    EXPECT_EQ(RawValue("SMTP_MESSAGE").toString(), message);
    EXPECT_EQ(dm.rSMTPMESS, message);

    // Even an empty password is stored protected: Unprotected() would report an empty clear text
    // by its type.
    EXPECT_EQ(Unprotected("Password"), "");
    EXPECT_EQ(dm.rPASSWD, "");
    EXPECT_EQ(Unprotected("SMTP_PASSWD"), "changeme");
    EXPECT_EQ(dm.rSMTPPASSWD, "changeme");

    const QString firstAddress = GetLocalIPList().section("\r\n", 0, 0);
    EXPECT_EQ(RawValue("AdapterMac").toString(), GetMacAddress(firstAddress));
    EXPECT_EQ(dm.rADAPTER_MAC, GetMacAddress(firstAddress));

    EXPECT_EQ(dm.rRegExeNo, -1);
    EXPECT_FALSE(dm.rDEBUG);
    EXPECT_FALSE(dm.rLOGMODE);
}

// One set of files in the work folder and the row of SiblingApps expected for it, -1 for none. The
// name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct SiblingCase {
    const char* name;
    std::vector<const char*> files;
    int row;
};

// Settings already derives from testing::Test, so the parameter comes by WithParamInterface;
// TestWithParam would bring in a second Test base.
class SettingsSibling : public Settings, public ::testing::WithParamInterface<SiblingCase> {};

TEST_P(SettingsSibling, ChangesDefaults) {
    const SiblingCase& c = GetParam();
    // The files must exist before the load, because that is when the sibling is looked for.
    for (const char* f : c.files)
        profile.touchWorkFile(f);
    const TDM dm = Loaded();

    EXPECT_EQ(dm.rRegExeNo, c.row);
    const QStringList names = StoredNames();
    // Without a sibling the three flags are ordinary settings: stored, and off by default. The
    // checks below hold only when a row was found, hence the return.
    if (c.row < 0) {
        EXPECT_FALSE(dm.rSTARTUP || dm.rAUTOCNNECT || dm.rHISFILE);
        EXPECT_TRUE(names.contains("StartUp"));
        EXPECT_EQ(dm.rEVENTMODE, 0);
        EXPECT_EQ(dm.rRUNPROGRAM, "");
        return;
    }
    EXPECT_TRUE(dm.rSTARTUP && dm.rAUTOCNNECT && dm.rHISFILE);
    for (const char* flag : {"StartUp", "AutoConnect", "HistoryFile"})
        EXPECT_FALSE(names.contains(flag)) << flag << " must be neither read nor written";
    EXPECT_EQ(dm.rEVENTMODE, 1);
    EXPECT_EQ(RawValue("EventMode").toString(), "1");
    // At the first start the file gets the folder alone, while the field gets the folder and the
    // program's name. For row 0 the field ends in "/bell-pad.accde" and the stored value ends at
    // the slash.
    EXPECT_EQ(RawValue("RunProgrum").toString(), ProgramFolder());
    EXPECT_EQ(dm.rRUNPROGRAM, ProgramFolder() + SiblingApps[c.row]);
    EXPECT_EQ(dm.rSAVEFILE, "data.txt");
}

// The last case names the files in the opposite order to their rows: row 0 must win by its place
// in SiblingApps, not by which file was created first.
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsSibling,
    ::testing::Values(SiblingCase{"none", {"other.exe"}, -1},
                      SiblingCase{"bellpad", {"bell-pad.accde"}, 0},
                      SiblingCase{"ombra", {"Ombra.exe"}, 1},
                      SiblingCase{"both_row0_wins", {"Ombra.exe", "bell-pad.accde"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Once a save has stored the sibling's full path, later starts keep it as it is.
TEST_F(Settings, SiblingPathIsNotAppendedTwice) {
    // The first load stores only the folder, and RegSave() then stores the field, which is the
    // full path. If a load appended the name regardless, the next start would get it twice.
    profile.touchWorkFile("bell-pad.accde");
    TDM first = Loaded();
    ASSERT_TRUE(first.RegSave());
    EXPECT_EQ(Loaded().rRUNPROGRAM, ProgramFolder() + "bell-pad.accde");

    // The sibling's file is still there, yet a path to some other program must be left alone too.
    SetRaw("RunProgrum", "/opt/other/program");
    EXPECT_EQ(Loaded().rRUNPROGRAM, "/opt/other/program");
}

TEST_F(Settings, StoredFlagsAreRead) {
    // No sibling file is present here, so the flags come from the store. The two values differ, so
    // neither a fixed result nor a mix-up of the two names would pass.
    SetRaw("AutoConnect", 0);
    SetRaw("StartUp", 1);
    const TDM dm = Loaded();
    EXPECT_FALSE(dm.rAUTOCNNECT);
    EXPECT_TRUE(dm.rSTARTUP);
}

struct FlagCase {
    std::vector<const char*> args;
    bool debug;
    bool log;
};

class CommandLine : public ::testing::TestWithParam<FlagCase> {};

TEST_P(CommandLine, SetsModes) {
    TDM dm;
    dm.rDEBUG = dm.rLOGMODE = true; // evaluation starts from false
    QStringList args;
    for (const char* a : GetParam().args)
        args.append(a);
    dm.ApplyCommandLine(args);
    EXPECT_EQ(dm.rDEBUG, GetParam().debug);
    EXPECT_EQ(dm.rLOGMODE, GetParam().log);
}

// A switch is a slash or a hyphen and one letter in either case, anywhere among the arguments, and
// repeating it changes nothing. The last case shows that the whole argument must match: longer
// words, two hyphens, a bare letter or a space inside set no mode.
INSTANTIATE_TEST_SUITE_P(
    Flags, CommandLine,
    ::testing::Values(FlagCase{{}, false, false}, FlagCase{{"/d"}, true, false},
                      FlagCase{{"-D"}, true, false}, FlagCase{{"-d"}, true, false},
                      FlagCase{{"/D"}, true, false}, FlagCase{{"/l"}, false, true},
                      FlagCase{{"-L"}, false, true},
                      FlagCase{{"x", "-l", "y", "/d", "-l"}, true, true},
                      FlagCase{{"/debug", "--d", "d", "L", "/ D"}, false, false}));

TEST_F(Settings, CallCountSurvivesRestart) {
    TDM dm = Loaded();
    dm.rCallCNT = 41;
    ++dm.rCallCNT;
    ASSERT_TRUE(dm.RegSave());
    EXPECT_EQ(RawValue("CallCNT").toString(), "42");
    EXPECT_EQ(Loaded().rCallCNT, 42);
}

TEST_F(Settings, SaveWritesEveryFieldAndLeavesZenkai) {
    // Zenkai is not among the names a TDM writes by default; a save must store its own fields
    // without dropping such a key.
    SetRaw("Zenkai", "INVITE sip:3@192.168.1.1 SIP/2.0");
    TDM dm = Loaded();
    dm.rDOMAIN = "192.168.10.1";
    dm.rPASSWD = QString::fromUtf16(u"ルータ秘密");
    dm.rEVENTMODE = 2;
    dm.rHISFILE = true;
    dm.rSMTPPASSWD = "mail-secret";
    dm.rADAPTER_MAC = "02-00-5E-10-20-30";
    ASSERT_TRUE(dm.RegSave());

    const TDM again = Loaded();
    EXPECT_EQ(again.rDOMAIN, "192.168.10.1");
    EXPECT_EQ(again.rPASSWD, dm.rPASSWD);
    EXPECT_EQ(again.rEVENTMODE, 2);
    EXPECT_TRUE(again.rHISFILE);
    EXPECT_EQ(again.rSMTPPASSWD, "mail-secret");
    EXPECT_EQ(again.rADAPTER_MAC, "02-00-5E-10-20-30");
    EXPECT_EQ(RawValue("Zenkai").toString(), "INVITE sip:3@192.168.1.1 SIP/2.0");

    // The raw bytes are searched because the loads above return the passwords opened, and so could
    // not tell whether they are stored in the clear.
    QFile conf(SettingsFilePath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QByteArray text = conf.readAll();
    EXPECT_FALSE(text.contains("mail-secret")) << "a password is in the clear";
    EXPECT_FALSE(text.contains(dm.rPASSWD.toUtf8()));
}

TEST_F(Settings, PlainPasswordFromEarlierReleaseIsProtectedAtSave) {
    SetRaw("Password", "old-clear");
    TDM dm = Loaded();
    EXPECT_EQ(dm.rPASSWD, "old-clear");
    EXPECT_EQ(RawValue("Password").toString(), "old-clear") << "untouched until the save";
    ASSERT_TRUE(dm.RegSave());
    EXPECT_EQ(Unprotected("Password"), "old-clear");
    EXPECT_EQ(Loaded().rPASSWD, "old-clear");
}

TEST_F(Settings, ValueProtectedUnderAnotherKeyReadsEmpty) {
    TDM dm = Loaded();
    dm.rPASSWD = "router-secret";
    dm.rSMTPPASSWD = "smtp-secret";
    dm.rSMTPSV = "mail.example.org";
    ASSERT_TRUE(dm.RegSave());

    // Replacing the key between the save and the next load leaves values that are whole but were
    // made with a different key. The mail server's name is stored unprotected, so it must still be
    // read.
    QFile key(ProtectionKeyPath());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(QByteArray(32, 'o')); // another user's key
    key.close();

    MessageLog log;
    const TDM other = Loaded();
    EXPECT_EQ(other.rPASSWD, "");
    EXPECT_EQ(other.rSMTPPASSWD, "");
    EXPECT_EQ(other.rSMTPSV, "mail.example.org") << "the load goes on";
    EXPECT_EQ(log.matching("\"Password\"").size(), 1);
    for (const QString& m : log.messages())
        EXPECT_FALSE(m.contains("secret")) << m.toStdString();
}

// A lost key (or another one in its place) makes both passwords read empty; a save without new
// ones keeps what is stored, so that the right key still opens it, and the message names the
// cause. A password the user enters is stored as usual.
TEST_F(Settings, PasswordsThatDoNotOpenAreKeptUntilNewOnesAreEntered) {
    // The first pass removes the key file, the second overwrites it with other bytes. The stored
    // passwords must be kept in both, but the message must tell the two causes apart.
    for (const bool keyLost : {true, false}) {
        TDM dm = Loaded();
        dm.rPASSWD = "router-secret";
        dm.rSMTPPASSWD = "smtp-secret";
        ASSERT_TRUE(dm.RegSave());
        const QByteArray router = RawValue("Password").toByteArray();
        const QByteArray smtp = RawValue("SMTP_PASSWD").toByteArray();
        QFile key(ProtectionKeyPath());
        // The right key is read before it is lost, to be put back at the end. The lambda uses
        // EXPECT because GoogleTest's ASSERT macros work only in functions that return void.
        const QByteArray rightKey = [&] {
            EXPECT_TRUE(key.open(QIODevice::ReadOnly));
            const QByteArray bytes = key.readAll();
            key.close();
            return bytes;
        }();
        if (keyLost) {
            ASSERT_TRUE(key.remove());
        } else {
            ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
            key.write(QByteArray(32, 'o'));
            key.close();
        }

        MessageLog log;
        TDM later = Loaded();
        EXPECT_EQ(later.rPASSWD, "");
        ASSERT_EQ(log.matching("\"Password\"").size(), 1);
        EXPECT_TRUE(log.matching("\"Password\"")
                        .first()
                        .contains(keyLost ? "is missing" : "does not open with the key"))
            << log.matching("\"Password\"").first().toStdString();
        // Both password fields are empty at this save because they did not open, not because the
        // user cleared them. Writing them out would destroy values that the right key can still
        // open.
        later.rDOMAIN = "10.0.0.2"; // the user stores something else
        ASSERT_TRUE(later.RegSave());
        EXPECT_EQ(RawValue("Password").toByteArray(), router) << "kept as stored";
        EXPECT_EQ(RawValue("SMTP_PASSWD").toByteArray(), smtp);
        later.rPASSWD = "new-secret"; // entered anew
        ASSERT_TRUE(later.RegSave());
        EXPECT_EQ(Unprotected("Password"), "new-secret");
        EXPECT_EQ(RawValue("SMTP_PASSWD").toByteArray(), smtp) << "still kept";

        // The right key back: what was kept opens again.
        ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only the mail password is checked after this: "new-secret" was protected while the right
        // key was away.
        key.write(rightKey);
        key.close();
        EXPECT_EQ(Unprotected("SMTP_PASSWD"), "smtp-secret");
        // The second pass must start from defaults, without the values kept by the first. The key
        // file stays, holding the right key again.
        QFile::remove(SettingsFilePath());
    }
}

// A file cut inside a protected value: the rest no longer reads as a byte array, and must not
// pass for a clear-text password (nor be protected as one at the next save).
TEST_F(Settings, DamagedProtectedValueReadsEmpty) {
    TDM dm = Loaded();
    dm.rPASSWD = "router-secret";
    ASSERT_TRUE(dm.RegSave());
    QFile conf(SettingsFilePath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    QByteArray text = conf.readAll();
    conf.close();
    // Cut inside the value (the ciphertext is random: QSettings may quote it, so the cut is
    // written as the plain form).
    const qsizetype at = text.indexOf("\nPassword=");
    // Truncating here also drops the lines after Password, as in a file that was cut off; the text
    // added below has no closing bracket.
    ASSERT_GE(at, 0);
    text.truncate(at);
    text += "\nPassword=@ByteArray(\x8f\x12\xa0x";
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(text);
    conf.close();
    // Taken before the load, so that the comparison after the save shows the value left exactly as
    // it was.
    const QVariant damaged = RawValue("Password");

    MessageLog log;
    TDM later = Loaded();
    EXPECT_EQ(later.rPASSWD, "");
    EXPECT_EQ(log.matching("it is damaged").size(), 1);
    ASSERT_TRUE(later.RegSave());
    EXPECT_EQ(RawValue("Password"), damaged) << "not protected as if it were a password";
}

// The settings file holds the protected passwords: readable by the user only. A key file
// readable by others is made private again.
TEST_F(Settings, FilesAreTheUsersOnly) {
    TDM dm = Loaded();
    dm.rPASSWD = "router-secret";
    ASSERT_TRUE(dm.RegSave());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFilePath()).constData(), &st), 0);
    // The mask leaves out the file type bits of st_mode; 0600 is read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // 0644 lets group and others read the key. The load must narrow it to 0600 and still use it,
    // since its content has not changed.
    ASSERT_EQ(::chmod(QFile::encodeName(ProtectionKeyPath()).constData(), 0644), 0);
    MessageLog log;
    EXPECT_EQ(Loaded().rPASSWD, "router-secret");
    EXPECT_EQ(log.matching("was readable by others").size(), 1);
    ASSERT_EQ(::stat(QFile::encodeName(ProtectionKeyPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Settings, ClearRemovesEverythingAndNextStartWritesDefaults) {
    TDM dm = Loaded();
    dm.rDOMAIN = "10.0.0.1";
    ASSERT_TRUE(dm.RegSave());
    // A save keeps this key, but a clear removes the whole file, so it must be gone after the next
    // start as well.
    SetRaw("Zenkai", "INVITE");
    ASSERT_TRUE(dm.RegClear());
    EXPECT_FALSE(QFile::exists(SettingsFilePath()));
    EXPECT_EQ(dm.rDOMAIN, "10.0.0.1") << "fields keep their values";

    const TDM fresh = Loaded();
    EXPECT_EQ(fresh.rDOMAIN, "192.168.1.1");
    EXPECT_EQ(RawValue("Domain").toString(), "192.168.1.1");
    EXPECT_FALSE(RawValue("Zenkai").isValid());
}

// A value of an unexpected type reads as its default; the load goes on with the rest.
TEST_F(Settings, WrongTypeValueDoesNotEndTheLoad) {
    // Writes the defaults first, so the three values below replace existing ones in an otherwise
    // complete file.
    Loaded();
    SetRaw("EventMode", "mail");
    SetRaw("SMTP_SERVER", "mail.example.net");
    SetRaw("AdapterMac", "02-00-00-00-00-01");

    MessageLog log;
    TDM dm = Loaded();
    EXPECT_EQ(dm.rEVENTMODE, 0);
    EXPECT_EQ(dm.rSMTPSV, "mail.example.net");
    EXPECT_EQ(dm.rADAPTER_MAC, "02-00-00-00-00-01");
    EXPECT_EQ(log.matching("EventMode").size(), 1);
    // The load uses the default 0 but leaves "mail" in the file; the save below then replaces it
    // with the field's value. This differs from a password that can't be opened, which a save
    // keeps.
    EXPECT_EQ(RawValue("EventMode").toString(), "mail");

    ASSERT_TRUE(dm.RegSave());
    EXPECT_EQ(RawValue("EventMode").toString(), "0");
}

TEST(RouterAddress, WhatTheWindowAccepts) {
    for (const char* good : {"192.168.1.1", "10.0.0.254", "ntt-gw", "router.home.arpa", "Router1"})
        EXPECT_EQ(RouterAddressProblem(good), "") << good;
    EXPECT_EQ(RouterAddressProblem(""), "ルーターのアドレスを入力してください");
    EXPECT_EQ(RouterAddressProblem("  "), "ルーターのアドレスを入力してください");
    for (const char* bad : {" 192.168.1.1", "192.168.1", "256.1.1.1", "router..local", "-gw", "gw-",
                            "a b", "http://192.168.1.1", "192.168.1.1:5060"})
        EXPECT_EQ(RouterAddressProblem(bad),
                  "ルーターのアドレスが正しくありません（例: 192.168.1.1）")
            << bad;
}

// What a call stores is the count and the action chosen meanwhile, nothing else.
TEST_F(Settings, CallStoresTheCountAndTheChosenActionOnly) {
    TDM dm = Loaded();
    dm.rDOMAIN = "10.0.0.9"; // typed, not stored
    dm.rEVENTMODE = 1;       // chosen in the list: the next save stores it
    dm.IncCallCNT();
    // CallValues() must carry the count and the action but not the typed address: Domain still
    // holds the default that the load wrote.
    ASSERT_TRUE(RegWriteAll(dm.CallValues()));
    EXPECT_EQ(RegReadInteger("CallCNT", 0), 1);
    EXPECT_EQ(RegReadInteger("EventMode", 0), 1);
    EXPECT_EQ(RegReadString("Domain", ""), "192.168.1.1");
}

// The call count goes on from the stored one, and starts again at 1 past the largest count
// (or after a negative stored by hand): the call file's line 2 never turns negative.
TEST_F(Settings, CallCountStaysPositive) {
    // 2147483647 is the largest 32-bit int, so one more call starts again at 1. A stored -7 also
    // gives 1, not -6. Each case loads a new TDM, because the count goes on from what that load
    // read.
    const struct {
        qint64 stored, next;
    } cases[] = {{0, 1}, {41, 42}, {2147483646, 2147483647}, {2147483647, 1}, {-7, 1}};
    for (const auto& c : cases) {
        RegWriteInteger("CallCNT", int(c.stored));
        TDM dm = Loaded();
        EXPECT_EQ(dm.IncCallCNT(), c.next) << c.stored;
        ASSERT_TRUE(RegWriteAll(dm.CallValues()));
        EXPECT_EQ(RegReadInteger("CallCNT", 0), c.next);
    }
}

// One stray quote in a hand-written file: the lines after it are read as written (the router
// password among them), nothing the program saves by itself touches the file, and storing the
// settings keeps the damaged text beside the new file.
TEST_F(Settings, DamagedFileIsReadAroundAndKeptUntilTheUserStores) {
    const QByteArray damaged = "[General]\nNote=\"x\nPassword=Router-Pa55word\nHistoryFile=1\n";
    QFile file(SettingsFilePath());
    // Nothing has been loaded yet, so the settings folder may not exist.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    MessageLog log;
    CheckSettingsFile();
    EXPECT_EQ(log.matching("at line 2 (a quote that is never closed)").size(), 1)
        << log.messages().join('\n').toStdString();
    TDM dm = Loaded();
    EXPECT_EQ(dm.rPASSWD, "Router-Pa55word");
    EXPECT_TRUE(dm.rHISFILE);
    // The load above, this write and the call below are the program's own writes, and all must
    // leave the damaged file alone. The refusal shows as false here and as an empty result below;
    // the byte comparison then proves that not even defaults were added.
    EXPECT_FALSE(RegWriteInteger("CallCNT", 5));
    EXPECT_TRUE(ProtectClearTexts({"Password"}).isEmpty());
    EXPECT_EQ(log.matching("it is kept as it is until settings are stored").size(), 1)
        << "said once, not at every call";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    file.close();

    // RegSave() stands for the user storing settings, which is what allows the file to be
    // replaced.
    ASSERT_TRUE(dm.RegSave());
    QFile kept(SettingsFilePath() + ".damaged");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    // The kept copy still holds the router password in clear text, so neither group nor others may
    // read it.
    EXPECT_EQ(kept.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(Unprotected("Password"), "Router-Pa55word");
    EXPECT_EQ(RawValue("HistoryFile").toString(), "1");
    EXPECT_TRUE(RegWriteInteger("CallCNT", 6)) << "a whole file again";
}

} // namespace
