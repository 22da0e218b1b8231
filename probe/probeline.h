#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The test lines CallProbe broadcasts, as the router's call log writes them: kind 0 an
// incoming call, kind 1 an outgoing call, with the trimmed number; ASCII, "?" for any other
// character, no line end. Nothing for another kind.
std::optional<QByteArray> ProbeLine(int kind, const QString& number);
