#pragma once

#include <QString>
#include <QStringList>

// Where RingWatch keeps its files (address.lst, history.txt, the call file, RingWatch.log, what
// PhonebookPull writes) when a launcher starts it: the start-up entry, the menu entries and the
// systemd unit pass kDataFolderFlag, so that every launcher finds the same files. Started from
// a terminal without it, RingWatch works in the working directory, as it always did.

inline constexpr char kDataFolderFlag[] = "--data-folder";

// $XDG_DATA_HOME/BRINDLEAF/RingWatch (~/.local/share when the variable is unset).
QString DataFolder();

// Whether the arguments (the program's name first) ask for the data folder.
bool DataFolderRequested(const QStringList& arguments);

// Creates the data folder when it is missing and makes it the working directory; false (and
// why) when it cannot be had.
bool EnterDataFolder(QString* error);
