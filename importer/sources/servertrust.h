#pragma once

#include <QByteArray>
#include <QString>

// Certificates the user chose to trust for one server each (a home NAS with a certificate of
// its own): kept in $XDG_CONFIG_HOME/BRINDLEAF/PhonebookPull-trust/<host>_<port>.pem. A
// server with one is verified against that certificate alone (its name inside may differ
// from the address typed, as a NAS's often does); any other certificate there is refused.

// "https://host:port/…" -> the pinned certificate's file, or empty when none is kept.
QString PinnedCertificateFile(const QString& url);

// Keeps the certificate (PEM) for the server of the URL; false (and why) when it cannot.
bool PinCertificate(const QString& url, const QByteArray& pem, QString* error);

// "AB:CD:…" — the SHA-256 fingerprint of the certificate (PEM), as browsers show it; empty
// when it is none.
QString CertificateFingerprint(const QByteArray& pem);
