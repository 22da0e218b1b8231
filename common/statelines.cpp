#include "common/statelines.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTime>
#include <mutex>
#include <utility>

namespace {

struct Folded {
    LogCategory category = nullptr;
    QString line;
    qint64 saidMs = 0; // when it was last said
    int more = 0;      // said again since, and not shown
    QString since;     // the wall-clock time of the first of those
};

struct Folding {
    std::mutex mutex;
    qint64 windowMs = 10 * 60 * 1000;
    std::function<qint64()> clock;
    QHash<QString, Folded> lines;
};

Folding& State() {
    static Folding folding;
    return folding;
}

qint64 Now(Folding& f) {
    if (f.clock)
        return f.clock();
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

void Say(LogCategory category, const QString& text) {
    qCInfo(category).noquote() << text;
}

QString WithCount(const Folded& folded) {
    return QStringLiteral("%1 (and %2 more times since %3)")
        .arg(folded.line)
        .arg(folded.more)
        .arg(folded.since);
}

// The counts due now, taken from the table (said by the caller, outside the lock).
QList<std::pair<LogCategory, QString>> TakeDue(Folding& f, qint64 now, bool all) {
    QList<std::pair<LogCategory, QString>> due;
    for (auto it = f.lines.begin(); it != f.lines.end();) {
        const bool over = now - it->saidMs >= f.windowMs;
        if (it->more > 0 && (over || all)) {
            due.append({it->category, WithCount(*it)});
            it->more = 0;
            it->saidMs = now;
            ++it;
        } else if (over) {
            it = f.lines.erase(it); // quiet for the whole window: forgotten
        } else {
            ++it;
        }
    }
    return due;
}

} // namespace

void SayState(LogCategory category, const QString& line) {
    Folding& f = State();
    QList<std::pair<LogCategory, QString>> say;
    {
        std::lock_guard lock(f.mutex);
        const qint64 now = Now(f);
        const QString key = QString::fromLatin1(category().categoryName()) + u'\n' + line;
        auto it = f.lines.find(key);
        if (it == f.lines.end()) {
            f.lines.insert(key, {category, line, now, 0, QString()});
            say.append({category, line});
        } else if (now - it->saidMs >= f.windowMs) {
            // Said again after its quiet minutes: now, with what was counted meanwhile.
            say.append({category, it->more > 0 ? WithCount(*it) : line});
            it->saidMs = now;
            it->more = 0;
        } else if (it->more++ == 0) {
            it->since = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        }
        say = TakeDue(f, now, false) + say;
    }
    for (const auto& [where, text] : say)
        Say(where, text);
}

void SayFoldedStates(bool all) {
    Folding& f = State();
    QList<std::pair<LogCategory, QString>> say;
    {
        std::lock_guard lock(f.mutex);
        say = TakeDue(f, Now(f), all);
    }
    for (const auto& [where, text] : say)
        Say(where, text);
}

void SetStateFolding(qint64 windowMs, std::function<qint64()> clock) {
    Folding& f = State();
    std::lock_guard lock(f.mutex);
    f.windowMs = windowMs;
    f.clock = std::move(clock);
    f.lines.clear();
}
