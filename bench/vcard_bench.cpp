// A 5,000-contact vCard file (3.0, Japanese names, two numbers each, +81 forms) read and
// written as address.lst, as PhonebookPull does after the user picks the file.
// Run: make bench.
#include "bench/benchmain.h"
#include "importer/export/contactexport.h"
#include "importer/sources/contactsource.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QByteArray BigVCardFile(int contacts) {
    QByteArray bytes;
    // The index is padded to four digits, so contact 7 gets +81 3-0007-0000 and 090-0007-1111. The
    // second number is folded over two lines, and the reader must drop the line break and the
    // blank to join it.
    for (int i = 0; i < contacts; ++i)
        bytes += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:取引先;%1;;;\r\n"
                                "FN:取引先 %1\r\nX-PHONETIC-LAST-NAME:とりひきさき\r\n"
                                "TEL;TYPE=WORK:+81 3-%1-0000\r\nitem1.TEL;TYPE=CELL:090-%1-\r\n"
                                " 1111\r\nEMAIL:a%1@example.com\r\nEND:VCARD\r\n")
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .toUtf8();
    return bytes;
}

void BM_VCardFileToAddressList(benchmark::State& state) {
    QTemporaryDir dir;
    const QString vcf = dir.filePath("contacts.vcf");
    QFile file(vcf);
    if (!file.open(QIODevice::WriteOnly) || file.write(BigVCardFile(int(state.range(0)))) < 0) {
        state.SkipWithError("cannot write the vCard file");
        return;
    }
    // Closing flushes what QFile still buffers, so that the reader, which opens the file by its
    // name, finds all of it. The file is made before the loop and stays out of the measured time.
    file.close();
    for (auto _ : state) {
        const ContactFetch read = ReadVCardFile(vcf);
        QString error;
        ContactExportSummary summary;
        if (!read.ok || !ExportContacts(read.contacts, ListFormat::AddressBook,
                                        dir.filePath("address.lst"), &error, &summary)) {
            state.SkipWithError("import failed");
            return;
        }
        // Each contact has two numbers, so 5,000 contacts must give 10,000; a pass that skipped
        // some would otherwise look fast.
        if (summary.numbers != 2 * state.range(0))
            state.SkipWithError("wrong number of lines");
    }
}
BENCHMARK(BM_VCardFileToAddressList)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
