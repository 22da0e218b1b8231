/*
 * Merges one source's import into the lines of an address book and works out whose each line is,
 * all in memory. Ownership goes by exact text: the record's lines become counted claims, and
 * walking the file spends one claim per matching line, so what no source claims counts as
 * hand-written. MergeIntoBook labels the file's lines, builds the new file from those that stay,
 * then inserts the rest of the import at positions noted on the way. ContentsOf uses the same
 * claims to count the lines per source.
 */
#include "importer/export/bookmerge.h"

#include "common/commatext.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <algorithm>

namespace {

// Claims of one source on the file's lines: a line written twice is claimed twice.
using Claims = QHash<QString, int>;

Claims ClaimsOf(const QStringList& lines) {
    Claims claims;
    for (const QString& line : lines)
        ++claims[line];
    return claims;
}

// Spends one claim on the line; false when there was none or the last is spent. A line recorded
// once but standing twice in the file is claimed for its first copy, and the second falls through
// to the next possible owner.
bool Claim(Claims& claims, const QString& line) {
    auto it = claims.find(line);
    if (it == claims.end() || *it == 0)
        return false;
    --*it;
    return true;
}

enum class Owner { Source, Other, Hand };

struct FileLine {
    QString text;
    Owner owner = Owner::Hand;
    int other = -1; // index of the other source that owns it
};

} // namespace

const SourceLines* BookRecord::Find(const QString& id) const {
    for (const SourceLines& source : sources)
        if (source.id == id)
            return &source;
    return nullptr;
}

// "0312345678,Abe" gives "0312345678"; a line with a single field gives an empty string, which
// MergeIntoBook takes out of its number sets.
QString AddressLineNumber(const QString& line) {
    const QStringList fields = SplitCommaText(line);
    return fields.size() >= 2 ? fields.at(0) : QString();
}

BookMerge MergeIntoBook(const QStringList& existing, const BookRecord& record,
                        const SourceLines& source, bool replaceAll) {
    BookMerge merge;
    SourceLines mine = source;
    if (replaceAll) {
        merge.lines = source.lines;
        merge.added = int(source.lines.size());
        merge.removed = int(existing.size());
        // The other sources drop out of the record too, as the file is now this import alone.
        merge.record.sources = {mine};
        return merge;
    }
    // Who owns each line of the file now.
    const SourceLines* before = record.Find(source.id);
    merge.known = before != nullptr;
    Claims own = ClaimsOf(before ? before->lines : QStringList());
    QList<SourceLines> others;
    QList<Claims> otherClaims;
    for (const SourceLines& other : record.sources)
        if (other.id != source.id) {
            others.append(other);
            otherClaims.append(ClaimsOf(other.lines));
        }
    QList<FileLine> file;
    for (const QString& text : existing) {
        FileLine line{text};
        // The source's own claims are tried first, then the others' in record order, so a line
        // that two sources wrote alike goes to this one while it has claims left.
        if (Claim(own, text))
            line.owner = Owner::Source;
        else
            for (int i = 0; i < otherClaims.size() && line.owner == Owner::Hand; ++i)
                if (Claim(otherClaims[i], text)) {
                    line.owner = Owner::Other;
                    line.other = i;
                }
        file.append(line);
    }

    Claims wanted = ClaimsOf(source.lines);
    QSet<QString> newNumbers;
    for (const QString& line : source.lines)
        newNumbers.insert(AddressLineNumber(line));
    // Without this, another source's lines that have no number would pass for entries the import
    // names.
    newNumbers.remove(QString());
    // Lines already there that the import writes again stay where they are, as its own.
    QList<QStringList> othersKept(others.size());
    QStringList placed;
    QSet<QString> handNumbers;
    qsizetype insertAt = -1;
    QMultiHash<QString, qsizetype> removedAt; // where a line of the source went, by its number
    for (const FileLine& line : file) {
        // Tested before the owner, so an equal line of another source or of a person becomes this
        // source's as well; such a line does not move insertAt, which follows the source's old
        // lines.
        if (Claim(wanted, line.text)) {
            merge.lines.append(line.text);
            placed.append(line.text);
            if (line.owner == Owner::Source)
                insertAt = merge.lines.size();
            continue;
        }
        switch (line.owner) {
        case Owner::Source:
            // merge.lines only grows at its end in this loop, so its size now is the index where
            // the dropped line stood, and it stays right until the inserts below.
            insertAt = merge.lines.size();
            removedAt.insert(AddressLineNumber(line.text), insertAt);
            ++merge.removed;
            break;
        case Owner::Other:
            if (newNumbers.contains(AddressLineNumber(line.text))) {
                ++merge.takenOver;
                break;
            }
            othersKept[line.other].append(line.text);
            merge.lines.append(line.text);
            ++merge.kept;
            break;
        case Owner::Hand:
            handNumbers.insert(AddressLineNumber(line.text));
            merge.lines.append(line.text);
            ++merge.kept;
            break;
        }
    }
    handNumbers.remove(QString());
    // The rest of the import, in its order: a changed line where its old one was, a new one
    // after the last place the source's lines were.
    QStringList fresh;
    for (const QString& line : source.lines) {
        // wanted now counts just the copies not found in the file: a line twice in the import and
        // once in the file is fresh once.
        if (!Claim(wanted, line))
            continue;
        if (handNumbers.contains(AddressLineNumber(line))) {
            ++merge.handMadeWins;
            continue;
        }
        fresh.append(line);
    }
    if (insertAt < 0)
        insertAt = merge.lines.size();
    QList<QPair<qsizetype, QString>> inserts;
    for (const QString& line : fresh) {
        const QString number = AddressLineNumber(line);
        // find gives the latest place noted for the number; erasing it sends a second line with
        // that number to another old place, or to insertAt when none is left.
        const auto old = removedAt.find(number);
        qsizetype at = insertAt;
        if (!number.isEmpty() && old != removedAt.end()) {
            at = *old;
            removedAt.erase(old);
        }
        inserts.append({at, line});
    }
    // Lines for one position keep the import's order, and each insert shifts the later ones by
    // one: positions 1, 1 and 3 become 1, 2 and 5.
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < inserts.size(); ++i)
        merge.lines.insert(inserts.at(i).first + i, inserts.at(i).second);
    merge.added = int(fresh.size());

    // What each source owns afterwards; the one imported now goes last.
    mine.lines = placed + fresh;
    for (qsizetype i = 0; i < others.size(); ++i) {
        SourceLines other = others.at(i);
        // Lines of a source that the file no longer held were not its any more.
        other.lines = othersKept.at(i);
        merge.record.sources.append(other);
    }
    merge.record.sources.append(mine);
    return merge;
}

BookContents ContentsOf(const QStringList& existing, const BookRecord& record) {
    BookContents contents;
    QList<Claims> claims;
    for (const SourceLines& source : record.sources) {
        claims.append(ClaimsOf(source.lines));
        contents.sources.append({source.name, 0});
    }
    for (const QString& line : existing) {
        bool claimed = false;
        for (qsizetype i = 0; i < claims.size() && !claimed; ++i)
            if (Claim(claims[i], line)) {
                ++contents.sources[i].second;
                claimed = true;
            }
        // Lines without a number are not counted here, so the counts may add up to less than the
        // file's lines.
        if (!claimed && !AddressLineNumber(line).isEmpty())
            ++contents.handMade;
    }
    return contents;
}
