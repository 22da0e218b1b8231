#pragma once

#include <QString>

// What the import session tells the user, in Japanese, beside the sources' own errors and the
// export's summary.
namespace sessiontext {

QString Importing();
QString Received(int contacts);
QString Stopping();
QString Stopped();
QString BooksFound(int books);
QString AccountForgotten();
// The provider's feed: a setting is missing; the consent page; what to do after a failure.
QString MissingSetting(const QString& name);
QString FeedConsentPage(bool browserOpened);
QString FeedAdvice(bool codeRefused);
// The browser sign-in: its settings are incomplete; the consent page.
QString SignInSettingsIncomplete();
QString SignInConsentPage(bool browserOpened);
// A CardDAV account's field to fill in ("サーバーのアドレス", …).
QString FillIn(const QString& field);
// A server's certificate is trusted from now on.
QString CertificateTrusted(const QString& host);

} // namespace sessiontext
