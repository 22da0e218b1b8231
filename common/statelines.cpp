#include "common/statelines.h"

#include "common/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <mutex>
#include <utility>

namespace {

struct Folded {
    LogCategory category = nullptr;
    QString line;
    qint64 windowMs = 0; // when its present window began
    int said = 0;        // shown in that window
    int more = 0;        // said again in it, and not shown
    QString since;       // the wall-clock time of the first of those
};

// A line comes this often in a window before it is counted instead.
constexpr int kShownFreely = 3;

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
        const bool over = now - it->windowMs >= f.windowMs;
        if (it->more > 0 && (over || all)) {
            due.append({it->category, WithCount(*it)});
            *it = {it->category, it->line, now, 1, 0, QString()};
            ++it;
        } else if (over) {
            it = f.lines.erase(it); // its window is over: forgotten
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
            f.lines.insert(key, {category, line, now, 1, 0, QString()});
            say.append({category, line});
        } else if (now - it->windowMs >= f.windowMs) {
            // Its window is over: said now, with what was counted in it, in a new window.
            say.append({category, it->more > 0 ? WithCount(*it) : line});
            *it = {category, line, now, 1, 0, QString()};
        } else if (it->said < kShownFreely) {
            ++it->said;
            say.append({category, line});
        } else if (it->more++ == 0) {
            it->since = WallNow().time().toString(QStringLiteral("HH:mm:ss"));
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
