#pragma once

#include <QString>
#include <QStringList>

// The start-up entry: an XDG autostart desktop entry in the user's autostart folder that
// starts RingWatch when the user logs in. Functions named after their Windows counterparts
// (Startup folder, shell links) so that both builds read alike.

enum class SpecialFolder {
    Startup, // $XDG_CONFIG_HOME/autostart
};

QString GetSpecialFolderPath(SpecialFolder folder);

// Writes <folder>/<name>.desktop starting target with the arguments, in workingFolder (empty:
// target's folder), with the icon (a theme name; none when empty); replaces an existing entry
// of that name. False when it cannot be written.
bool CreateShortcut(const QString& target, const QString& folder, const QString& name,
                    const QStringList& arguments = {}, const QString& workingFolder = QString(),
                    const QString& icon = QString());

// Full path of the first entry (by file name) in the folder whose program is target,
// compared case-insensitively; empty when there is none.
QString FindShortcut(const QString& target, const QString& folder);

// Deletes the entry FindShortcut finds; false when there is none or it cannot be deleted.
bool DeleteShortcut(const QString& target, const QString& folder);

// The program an entry starts (the first word of its Exec line, unquoted); empty when the
// file is not a desktop entry.
QString GetShortcutTarget(const QString& file);

// Exec quoting of the Desktop Entry Specification, and its reverse for the first argument.
QString QuoteExecArgument(const QString& argument);
QString FirstExecArgument(const QString& exec);
