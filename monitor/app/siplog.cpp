/*
 * Gathers SIP messages as text lines in memory while the log is enabled and writes them all out
 * when Save is called. Append also emits each entry whole, so a listener can follow along without
 * reading Lines.
 */
#include "monitor/app/siplog.h"

#include "common/logging.h"
#include "common/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTime>

void SipLog::Append(const QString& text, bool sent) {
    if (!enabled_)
        return;
    // The time is taken here, so it is when the message was logged; the arrow stands before the
    // line break, and the message starts on its own line.
    const QString entry = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) +
                          (sent ? QStringLiteral(" →\r\n") : QStringLiteral(" ←\r\n")) + text;
    lines_.append(SplitTextLines(entry));
    emit appended(entry);
}

void SipLog::Save(const QString& path) const {
    if (!enabled_)
        return;
    QString error;
    if (WriteTextFile(path, lines_, TextEncoding::Utf8, &error))
        qCInfo(lcMain).noquote() << "SIP log saved to" << path;
    else
        qCWarning(lcMain).noquote() << "SIP log not saved to" << path << ":" << error;
}

QString SipLog::DefaultPath() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QFileInfo folder(program.absolutePath());
    // The headless companion writes the program's log, not one of its own.
    QString base = program.completeBaseName();
    // Nine is the length of the suffix: name-headless becomes name, and the log is name.log.
    if (base.endsWith(QLatin1String("-headless")))
        base.chop(9);
    const QString name = base + QStringLiteral(".log");
    if (folder.isWritable())
        return folder.absoluteFilePath() + u'/' + name;
    return QDir::current().absoluteFilePath(name);
}
