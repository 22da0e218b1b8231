#include "monitor/store/settingslines.h"

QList<SettingsLineFault> FindSettingsLineFaults(const QByteArray& text) {
    QList<SettingsLineFault> faults;
    // Qt skips a UTF-8 byte-order mark (Notepad's) before the first line.
    QList<QByteArray> lines = text.split('\n');
    if (lines[0].startsWith("\xEF\xBB\xBF"))
        lines[0].remove(0, 3);
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray raw = lines[n];
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            if (!line.contains(']'))
                faults.append({n + 1, QStringLiteral("a section name that is never closed")});
            continue;
        }
        // As Qt reads it: a backslash escapes the next character (at the end, the line break:
        // the next line is joined), a quote opens or closes a quoted part, a semicolon outside
        // one starts a comment.
        bool quoted = false, equals = false, joined = false, nameless = false;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '\\')
                joined = ++i >= raw.size();
            else if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == ';')
                break;
            else if (!quoted && c == '=' && !equals && !nameless)
                (raw.left(i).trimmed().isEmpty() ? nameless : equals) = true;
        }
        if (quoted)
            faults.append({n + 1, QStringLiteral("a quote that is never closed")});
        else if (joined)
            faults.append({n + 1, QStringLiteral("a backslash at its end joins the next line")});
        else if (nameless)
            faults.append({n + 1, QStringLiteral("no name before \"=\"")});
        else if (!equals)
            faults.append({n + 1, QStringLiteral("no \"=\" in it")});
    }
    return faults;
}

QByteArray WithoutFaultyLines(const QByteArray& text, const QList<SettingsLineFault>& faults) {
    QList<QByteArray> lines = text.split('\n');
    // A section never closed is still read as the section it names: made a comment, the
    // values under it would fall into the section before (a broker's password over the
    // router's).
    for (const SettingsLineFault& fault : faults)
        if (!lines[fault.line - 1].trimmed().startsWith('['))
            lines[fault.line - 1].prepend(';');
    return lines.join('\n');
}

QString FaultText(const QList<SettingsLineFault>& faults) {
    QString text = QStringLiteral("line %1 (%2)").arg(faults[0].line).arg(faults[0].why);
    if (faults.size() > 1)
        text += QStringLiteral(" and %1 more").arg(faults.size() - 1);
    return text;
}
