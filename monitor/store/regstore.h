#pragma once

#include "monitor/store/settingsstore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The settings store: one INI file per user ($XDG_CONFIG_HOME/BRINDLEAF/RingWatch.conf) that
// holds only values. Every routine reads the file under its lock, does one operation and
// replaces the file whole (settingsfile.h: a full disk leaves the old file), sharing nothing
// with any other call, so the routines are safe from any thread. Integers are stored as
// integers, flags as 0/1, protected texts as byte arrays.

QString SettingsFilePath();

// For the one running instance, before it reads its settings: removes what a killed process
// left beside the settings file — the store's lock file (an empty one is never judged stale:
// the next start waited half a minute for it) and unfinished temporary copies. Each removal is
// said on standard error.
void RemoveSettingsLeftovers();

// Says on standard error when the settings file cannot be read as settings (the defaults are
// then used).
void CheckSettingsFile();

// Read routines: a missing value is written with the default first, then read. A stored value
// of another type reads as the default (said on standard error) and stays untouched.
QString RegReadString(const QString& name, const QString& defaultText);
qint32 RegReadInteger(const QString& name, qint32 defaultNumber);
bool RegReadBool(const QString& name, bool defaultFlag);

// Protected text (passwords). A stored byte array is opened with the user's key; one that does
// not open reads as empty text. A plain string left by an earlier release is taken unchanged.
QString RegReadProtected(const QString& name, const QString& defaultText);

// Stores the named values that hold clear text (written by hand) protected, all in one write;
// gives the names so protected (none when there were none, or the store could not be written).
QStringList ProtectClearTexts(const QStringList& names);

// Write routines; false when the store could not be written.
bool RegWriteString(const QString& name, const QString& text);
bool RegWriteInteger(const QString& name, qint32 number);
bool RegWriteBool(const QString& name, bool flag);
bool RegWriteProtected(const QString& name, const QString& text);

// Writes several values with one store object and one write of the file: (name, value) pairs
// of text, integer (qint32) or flag (bool); protected texts go through ProtectedValue. False
// when the store could not be written; a protected value without a usable key is left out
// (and reported) while the others are written.
struct RegValue {
    QString name;
    QVariant value;
};
RegValue ProtectedValue(const QString& name, const QString& text);
// A settings file that did not read back whole is written over only when the user stores
// settings (SettingsSave::ByUser; its old text kept beside it as RingWatch.conf.damaged).
bool RegWriteAll(const QList<RegValue>& values, SettingsSave save = SettingsSave::Automatic);

// Deletes every value, the store itself included.
bool RegDeleteAll();
