#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A line of the INI text that Qt would not read as written: a quote never closed swallows the
// lines after it into one value, a line without "=" or a section never closed is dropped.
struct SettingsLineFault {
    int line = 0; // from 1
    QString why;
};
QList<SettingsLineFault> FindSettingsLineFaults(const QByteArray& text);

// The text with the faulty lines made comments, so that the lines after them read as written.
QByteArray WithoutFaultyLines(const QByteArray& text, const QList<SettingsLineFault>& faults);

// The faults as one line of text: the first one, and how many more.
QString FaultText(const QList<SettingsLineFault>& faults);
