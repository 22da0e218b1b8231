#pragma once

#include <QString>
#include <QStringList>

// One person or place from any contacts source (vCard file, CardDAV, a signed-in account):
// the display name and the phone numbers as the source wrote them.
struct Contact {
    QString name;
    QStringList numbers;
};
