#include "importer/session/bookupdate.h"

#include "common/clock.h"
#include "importer/export/bookmerge.h"
#include "importer/export/bookrecordfile.h"
#include "importer/export/contactexport.h"
#include "importer/export/outputfile.h"
#include "importer/session/contactsjob.h"
#include "importer/session/sourcechoice.h"
#include "importer/session/sourceorigin.h"

namespace {

struct Refreshed {
    QList<SourceLines> sources;
    QStringList skipped; // names of the sources left as they were
};

BookUpdate Failure(const QString& bookPath, const QString& why) {
    return {false, QStringLiteral("%1 は書き換えていません: %2").arg(bookPath, why)};
}

// The signed-in account's contacts with the kept token; a new token is kept in its place, and
// where it cannot be, *unsaved says why: a provider that renews its tokens refuses the old one.
ContactFetch ReadSignedIn(const ImporterSettings& settings, const FetchLimits& limits,
                          QString* unsaved) {
    SourceChoice choice = SourceChoice::Load();
    if (choice.signInRefreshToken.isEmpty()) {
        ContactFetch none;
        none.error = QStringLiteral("サインインしていません。");
        none.signInRefused = true;
        return none;
    }
    ContactFetch fetch = FetchSignedInContacts(
        settings, SignInGrant{choice.signInRefreshToken, QString(), SignInAttempt()}, limits);
    if (!fetch.refreshToken.isEmpty() || fetch.signInRefused) {
        choice.signInRefreshToken = fetch.signInRefused ? QString() : fetch.refreshToken;
        QString error;
        if (!choice.Save(&error) && !fetch.signInRefused)
            *unsaved = QStringLiteral("サインインの新しい鍵を保存できませんでした: %1"
                                      "次に読み直す前に、PhonebookPull の画面からサインインし直し"
                                      "てください。")
                           .arg(error);
    }
    return fetch;
}

// One remembered source read again; why it could not be, else nothing. *unsaved as for
// ReadSignedIn.
QString ReadAgain(const SourceLines& source, const ImportRequest& request,
                  const ImporterSettings& settings, SourceLines* fresh, QString* unsaved) {
    const FetchLimits limits{QDeadlineTimer(qint64(settings.TimeoutSec) * 1000), nullptr, {}};
    ContactFetch fetch;
    if (request.source == ContactSource::GoogleSignIn) {
        fetch = ReadSignedIn(settings, limits, unsaved);
    } else if (request.source == ContactSource::CardDav && request.password.isEmpty()) {
        fetch.error = QStringLiteral("パスワードを読めません。");
    } else {
        fetch = FetchContacts(request, settings.CaFile, limits, FetchScope::Changes);
    }
    if (fetch.signInRefused)
        fetch.error += QStringLiteral("PhonebookPull の画面からサインインし直してください。");
    if (!fetch.ok)
        return QStringLiteral("「%1」を読めませんでした (%2)").arg(source.name, fetch.error);
    ContactExportSummary summary;
    const QStringList lines = ContactListLines(fetch.contacts, QStringLiteral(","), &summary);
    if (summary.numbers == 0)
        return QStringLiteral("「%1」に電話番号のある連絡先がありません").arg(source.name);
    *fresh = {source.id, source.name, lines, WallNow().toUTC(), source.origin};
    return QString();
}

// The book refreshed; *unsaved as for ReadSignedIn.
BookUpdate Refresh(const QString& bookPath, const ImporterSettings& settings, QString* unsaved) {
    TextFileContent existing;
    BookRecord record;
    QString error;
    if (!ReadOutputFile(bookPath, &existing, &error) || !LoadBookRecord(bookPath, &record, &error))
        return Failure(bookPath, error);
    if (record.sources.isEmpty())
        return {true, QStringLiteral("%1: 読み直す取り込み元はありません（PhonebookPull の画面で"
                                     "一度取り込むと、ここで読み直せます）。")
                          .arg(bookPath)};
    Refreshed refreshed;
    for (const SourceLines& source : record.sources) {
        const std::optional<ImportRequest> request = RequestFromOrigin(source.origin);
        if (!request) {
            refreshed.skipped.append(source.name);
            continue;
        }
        SourceLines fresh;
        const QString why = ReadAgain(source, *request, settings, &fresh, unsaved);
        if (!why.isEmpty())
            return Failure(bookPath, why);
        refreshed.sources.append(fresh);
    }
    // In the record's order, so that the one imported last still wins.
    BookMerge merge{existing.lines, record};
    int added = 0, removed = 0;
    for (const SourceLines& fresh : refreshed.sources) {
        const BookMerge step = MergeIntoBook(merge.lines, merge.record, fresh);
        added += step.added;
        removed += step.removed;
        merge.lines = step.lines;
        merge.record = step.record;
    }
    QString line = QStringLiteral("%1: 取り込み元 %2 件を読み直しました")
                       .arg(bookPath)
                       .arg(refreshed.sources.size());
    if (!refreshed.skipped.isEmpty())
        line += QStringLiteral("（画面からだけ読める「%1」はそのまま）")
                    .arg(refreshed.skipped.join(QStringLiteral("」「")));
    if (merge.lines == existing.lines) {
        if (!SaveBookRecord(bookPath, merge.record, &error))
            return Failure(bookPath, error);
        return {true, line + QStringLiteral("。変わった連絡先はありません。")};
    }
    QString backup;
    if (!WriteMergedBook(bookPath, existing.encoding, merge, &backup, &error))
        return Failure(bookPath, error);
    line += QStringLiteral("。新しい行 %1 件、なくなった行 %2 件。").arg(added).arg(removed);
    if (!backup.isEmpty())
        line += QStringLiteral("前のファイルは %1 です。").arg(backup);
    return {true, line};
}

} // namespace

BookUpdate UpdateBook(const QString& bookPath, const ImporterSettings& settings) {
    QString unsaved; // what the next run will miss: said after what this one did, or failed
    BookUpdate update = Refresh(bookPath, settings, &unsaved);
    if (!unsaved.isEmpty()) {
        update.line += (update.ok ? QStringLiteral("ただし、") : QStringLiteral(" ")) + unsaved;
        update.ok = false;
    }
    return update;
}
