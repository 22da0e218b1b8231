// Parsing a 999-entry contacts feed (two numbers each) and building its phone list.
// Run: make bench.
#include "bench/benchmain.h"
#include "importer/export/phonelist.h"
#include "importer/sources/feedmodel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

QByteArray BigFeed() {
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed "
                      "xmlns=\"http://www.w3.org/2005/Atom\" "
                      "xmlns:gd=\"http://schemas.google.com/g/2005\">\n";
    // The index is padded to four digits, so entry 7 becomes 0007 in its id, title and numbers.
    // The first number mixes full-width characters with these ASCII digits, the second is plain
    // ASCII.
    for (int i = 0; i < 999; ++i)
        feed += QStringLiteral("<entry><id>urn:%1</id><title>取引先 %1</title>"
                               "<gd:email rel=\"w\" address=\"a%1@example.com\"/>"
                               "<gd:phoneNumber rel=\"w\">０３－%1－００００</gd:phoneNumber>"
                               "<gd:phoneNumber rel=\"m\">090-%1-1111</gd:phoneNumber></entry>\n")
                    .arg(i, 4, 10, QLatin1Char('0'))
                    .toUtf8();
    return feed + "</feed>\n";
}

void BM_ParseAndExport999Entries(benchmark::State& state) {
    // Built once outside the loop, so the time measured is that of loading the document, reading
    // the feed and making the lines.
    const QByteArray bytes = BigFeed();
    for (auto _ : state) {
        QDomDocument doc;
        QString error;
        if (!LoadFeedDocument(bytes, &doc, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const QStringList lines = PhoneListLines(*GetFeed(doc, &error), QStringLiteral(","));
        // Each entry carries two numbers and each number gives a line: 999 * 2 = 1998. A lost or
        // merged number shows up here as an error.
        if (lines.size() != 1998)
            state.SkipWithError("wrong number of lines");
        // Keeps the compiler from dropping the work, as nothing else uses the lines after the size
        // check.
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ParseAndExport999Entries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
