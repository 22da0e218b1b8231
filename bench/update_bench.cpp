// PhonebookPull --update of a 5,000-contact CardDAV book on a local Radicale (TLS, loopback):
// nothing changed, 50 contacts changed, and the whole book read again (no sync token), each
// into an address.lst that the book was imported into before. Run: make bench.
#include "bench/benchmain.h"
#include "importer/export/contactexport.h"
#include "importer/export/outputfile.h"
#include "importer/session/bookcachefile.h"
#include "importer/session/bookupdate.h"
#include "importer/session/contactsjob.h"
#include "testkit/radicale.h"
#include "testkit/tempprofile.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kContacts = 5000;

QByteArray Card(int i, const QString& name) {
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c%1\r\nFN:%2 %1\r\n"
                          "TEL;TYPE=WORK:+81 3-%1-0000\r\nEND:VCARD\r\n")
        .arg(i, 4, 10, QLatin1Char('0'))
        .arg(name)
        .toUtf8();
}

// One Radicale book imported once into address.lst (its record and its sync cache kept).
struct Imported {
    TempProfile profile;
    RadicaleServer server;
    ImporterSettings settings;
    ImportRequest request;
    QString error;

    bool Start() {
        QMap<QString, QByteArray> cards;
        for (int i = 0; i < kContacts; ++i)
            cards.insert(QStringLiteral("c%1.vcf").arg(i), Card(i, QStringLiteral("取引先")));
        if (RadicaleServer::Binary().isEmpty() || !server.Start("taro", "app-Pa55", &error) ||
            !server.CreateAddressBook("contacts", "連絡先", &error) ||
            !server.SeedCards("contacts", cards, &error))
            return false;
        settings.CaFile = server.caFile();
        settings.TimeoutSec = 600;
        request.source = ContactSource::CardDav;
        request.server = server.base();
        request.user = "taro";
        request.password = "app-Pa55";
        request.book = server.collectionUrl("contacts");
        request.bookName = QStringLiteral("連絡先");
        // Radicale builds its item cache on the first read of cards it did not receive by PUT;
        // a server in use has it, so that read is not measured.
        const ContactFetch fetched =
            FetchContacts(request, settings.CaFile, FetchLimits(), FetchScope::Everything);
        if (!fetched.ok) {
            error = fetched.error;
            return false;
        }
        Output output = ContactsOutput(fetched.contacts, ListFormat::AddressBook);
        output.source = SourceOf(request);
        const ExportResult written = WriteOutput(output);
        error = written.text;
        return written.kind == ExportResult::Kind::Written;
    }
};

std::unique_ptr<Imported> Book(benchmark::State& state) {
    auto book = std::make_unique<Imported>();
    if (!book->Start()) {
        state.SkipWithError(qPrintable("no book: " + book->error));
        return nullptr;
    }
    return book;
}

void Update(benchmark::State& state, Imported& book, const char16_t* expected) {
    const BookUpdate update = UpdateBook("address.lst", book.settings);
    if (!update.ok || !update.line.contains(QString::fromUtf16(expected)))
        state.SkipWithError(qPrintable(update.line));
}

void BM_UpdateUnchangedBook(benchmark::State& state) {
    auto book = Book(state);
    if (!book)
        return;
    for (auto _ : state)
        Update(state, *book, u"変わった連絡先はありません");
}
BENCHMARK(BM_UpdateUnchangedBook)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UpdateFiftyChanges(benchmark::State& state) {
    auto book = Book(state);
    if (!book)
        return;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QMap<QString, QByteArray> changed;
        for (int i = 0; i < 50; ++i)
            changed.insert(QStringLiteral("c%1.vcf").arg(i * 97),
                           Card(i * 97, QStringLiteral("変更%1").arg(round)));
        ++round;
        QString error;
        if (!book->server.PutCards("contacts", changed, &error))
            state.SkipWithError(qPrintable(error));
        state.ResumeTiming();
        Update(state, *book, u"新しい行 50 件、なくなった行 50 件");
    }
}
BENCHMARK(BM_UpdateFiftyChanges)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same refresh without a kept token: what every refresh would cost without sync.
void BM_UpdateWholeBookAgain(benchmark::State& state) {
    auto book = Book(state);
    if (!book)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        SaveBookCache("taro", book->request.book, BookCache());
        state.ResumeTiming();
        Update(state, *book, u"変わった連絡先はありません");
    }
}
BENCHMARK(BM_UpdateWholeBookAgain)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
