#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>

// State lines (the registration, the router watch, the broker's connection) said again and
// again — a router that comes and goes, a state that flips back and forth — are said once in a
// while: a line is shown three times in ten minutes, then counted instead, and the count is said
// with the line once those minutes are over ("… (and 14 more times since 10:04:31)"). An outage
// now and then is told in full. Safe from any thread.
using LogCategory = const QLoggingCategory& (*)();
void SayState(LogCategory category, const QString& line);

// The counts whose ten minutes are over, said now; with all, every count (the end).
void SayFoldedStates(bool all = false);

// For tests: how long a line is folded, and the monotonic clock in milliseconds it is read on.
void SetStateFolding(qint64 windowMs, std::function<qint64()> clock);
