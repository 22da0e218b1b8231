#pragma once

#include "importer/export/listformat.h"
#include "importer/export/outputfile.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The provider's downloaded feed as the output file of an import (see WriteOutput): for XML the
// feed itself as the DOM saves it, else its phone list. Nothing (and why, with line and column)
// when the bytes are not well-formed XML or not an Atom feed.
std::optional<Output> FeedOutput(const QByteArray& feed, ListFormat format, QString* error);
