#pragma once

#include "monitor/store/regstore.h"

#include <QSettings>
#include <QVariant>

// The settings file as it is on disk, read and written around the store's own routines.
inline QVariant RawValue(const QString& name) {
    QSettings raw(SettingsFilePath(), QSettings::IniFormat);
    return raw.value(name);
}

inline void SetRaw(const QString& name, const QVariant& value) {
    QSettings raw(SettingsFilePath(), QSettings::IniFormat);
    raw.setValue(name, value);
    raw.sync();
}
