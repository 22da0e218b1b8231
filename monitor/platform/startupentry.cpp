/*
 * Writes, reads, finds and deletes desktop entries, keeping no state between calls. Text on its
 * way into an Exec line passes through two layers: each argument is quoted, then the joined line
 * is escaped as a string value. Reading undoes them in the opposite order, and finding or deleting
 * an entry rests on that round trip giving back the same path.
 */
#include "monitor/platform/startupentry.h"

#include "common/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Escapes of a desktop entry's string values.
QString EscapeValue(const QString& value) {
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    // GetShortcutTarget trims the value, so a plain leading space would be lost; as \s it
    // survives. Spaces after it are then no longer at the edge.
    if (out.startsWith(u' '))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QString UnescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash with nothing after it stands for itself.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        // An unknown escape keeps its backslash, so a handwritten \" still reaches
        // FirstExecArgument intact.
        default:
            out += u'\\';
            out += value.at(i);
        }
    }
    return out;
}

} // namespace

QString QuoteExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = argument;
    // A single % starts a field code in Exec, so it is doubled. This alone does not call for
    // quotes: 100% becomes 100%%.
    arg.replace(u'%', QStringLiteral("%%"));
    const bool quote = arg.isEmpty() || std::any_of(arg.begin(), arg.end(),
                                                    [](QChar c) { return reserved.contains(c); });
    if (!quote)
        return arg;
    QString out = QStringLiteral("\"");
    // Inside the quotes only these four characters need a backslash: /a$b becomes "/a\$b", and
    // EscapeValue later doubles that backslash.
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

QString FirstExecArgument(const QString& exec) {
    QString arg;
    qsizetype i = 0;
    while (i < exec.size() && exec.at(i) == u' ')
        ++i;
    if (i < exec.size() && exec.at(i) == u'"') {
        for (++i; i < exec.size() && exec.at(i) != u'"'; ++i) {
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the argument. Without a closing quote the argument runs to the end of the text.
            if (exec.at(i) == u'\\' && i + 1 < exec.size())
                ++i;
            arg += exec.at(i);
        }
    } else {
        for (; i < exec.size() && exec.at(i) != u' '; ++i)
            arg += exec.at(i);
    }
    return arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString GetSpecialFolderPath(SpecialFolder folder) {
    switch (folder) {
    case SpecialFolder::Startup:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/autostart");
    }
    return QString();
}

bool CreateShortcut(const QString& target, const QString& folder, const QString& name,
                    const QStringList& arguments, const QString& workingFolder,
                    const QString& icon) {
    // The folder may not exist yet; mkpath also succeeds when it does.
    if (!QDir().mkpath(folder))
        return false;
    QString exec = QuoteExecArgument(target);
    for (const QString& argument : arguments)
        exec += u' ' + QuoteExecArgument(argument);
    // This arg() call fills all three places in one pass, so a %2 or %% inside a path is not taken
    // for a placeholder. Name comes from the target, while the name parameter only names the file.
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=%1\n"
                                  "Exec=%2\n"
                                  "Path=%3\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(EscapeValue(QFileInfo(target).completeBaseName()), EscapeValue(exec),
                            EscapeValue(workingFolder.isEmpty() ? QFileInfo(target).absolutePath()
                                                                : workingFolder));
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=") + EscapeValue(icon) + u'\n';
    return WriteFileAtomically(QDir(folder).filePath(name + QStringLiteral(".desktop")),
                               text.toUtf8());
}

QString GetShortcutTarget(const QString& file) {
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return QString();
    // Exec lines in other groups, such as those of desktop actions, are not the entry's own
    // program and are skipped.
    bool inMainGroup = false;
    for (const QByteArray& raw : entry.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || !line.startsWith(QLatin1String("Exec")))
            continue;
        // The whole key is compared, so "Exec = x" counts but "ExecOther=x" does not.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec"))
            continue;
        return FirstExecArgument(UnescapeValue(line.mid(eq + 1).trimmed()));
    }
    return QString();
}

QString FindShortcut(const QString& target, const QString& folder) {
    const QDir dir(folder);
    // Paths are compared as text: a link or a relative path to the same program does not match.
    const QString wanted = target.toUpper();
    for (const QString& name :
         dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (GetShortcutTarget(dir.filePath(name)).toUpper() == wanted)
            return dir.filePath(name);
    return QString();
}

// Removes one entry per call; a second one for the same target stays until the next call.
bool DeleteShortcut(const QString& target, const QString& folder) {
    const QString found = FindShortcut(target, folder);
    return !found.isEmpty() && QFile::remove(found);
}
