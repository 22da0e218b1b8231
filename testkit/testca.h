#pragma once

#include <QString>
#include <QStringList>

// A certificate authority of the test's own and a server certificate it signed for
// "localhost" and 127.0.0.1 (and the further names given, "IP:192.0.2.1"), made with the
// openssl command in the folder.
struct TestCa {
    QString caFile;
    QString certFile;
    QString keyFile;
};

// False (and why) when openssl is missing or fails.
bool MakeTestCa(const QString& folder, TestCa* ca, QString* error, const QStringList& alsoFor = {});
