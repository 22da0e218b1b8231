// 5,000 contacts from a CardDAV address book on a local Radicale (TLS, loopback) to
// address.lst, as PhonebookPull does after 取り込み: the REPORT, the vCards read, the list
// written. Run: make bench.
#include "bench/benchmain.h"
#include "importer/export/contactexport.h"
#include "importer/sources/contactsource.h"
#include "testkit/radicale.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kContacts = 5000;

void BM_CardDavBookToAddressList(benchmark::State& state) {
    RadicaleServer server;
    QString error;
    if (RadicaleServer::Binary().isEmpty() || !server.Start("taro", "app-Pa55", &error) ||
        !server.CreateAddressBook("contacts", "連絡先", &error)) {
        state.SkipWithError(qPrintable("no Radicale: " + error));
        return;
    }
    QMap<QString, QByteArray> cards;
    for (int i = 0; i < kContacts; ++i)
        cards.insert(QStringLiteral("c%1.vcf").arg(i),
                     QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c%1\r\nN:取引先;%1;;;\r\n"
                                    "FN:取引先 %1\r\nTEL;TYPE=WORK:+81 3-%1-0000\r\n"
                                    "TEL;TYPE=CELL:090-%1-1111\r\nEND:VCARD\r\n")
                         .arg(i, 4, 10, QLatin1Char('0'))
                         .toUtf8());
    if (!server.SeedCards("contacts", cards, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const CardDavAccount account{server.base(), "taro", "app-Pa55", QString(), server.caFile()};
    const QString book = server.collectionUrl("contacts");
    // Radicale builds its item cache on the first read of cards it did not receive by PUT
    // (about 14 s for these); a server in use has it, so that read is not measured.
    if (!FetchCardDavBook(account, book, FetchLimits()).ok) {
        state.SkipWithError("the first read failed");
        return;
    }
    QTemporaryDir dir;
    for (auto _ : state) {
        const ContactFetch fetched = FetchCardDavBook(account, book, FetchLimits());
        ContactExportSummary summary;
        if (!fetched.ok || !ExportContacts(fetched.contacts, ListFormat::AddressBook,
                                           dir.filePath("address.lst"), &error, &summary)) {
            state.SkipWithError(qPrintable(fetched.error + error));
            return;
        }
        if (summary.numbers != 2 * kContacts)
            state.SkipWithError("wrong number of lines");
    }
}
BENCHMARK(BM_CardDavBookToAddressList)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
