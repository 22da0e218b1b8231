#pragma once

#include "monitor/store/regstore.h"
#include "monitor/store/settingsfile.h"

#include <QVariant>

// The settings file as it is on disk, read and written around the store's own routines.
inline QVariant RawValue(const QString& name) {
    SettingsValues values;
    ReadSettingsFile(SettingsFilePath(), &values);
    return values.value(name);
}

inline void SetRaw(const QString& name, const QVariant& value) {
    SettingsValues values;
    ReadSettingsFile(SettingsFilePath(), &values);
    values.insert(name, value);
    WriteSettingsFile(SettingsFilePath(), values);
}
