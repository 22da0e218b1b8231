#include "monitor/app/siplog.h"

#include "common/clock.h"
#include "common/logging.h"
#include "common/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void SipLog::Start(const QString& path, bool enabled) {
    enabled_ = enabled;
    path_ = path;
    if (enabled_ && QFileInfo(path_).size() > 0)
        TurnOver(); // the last run's log stays as it was, the one a crash would be read in
}

void SipLog::Append(const QString& text, bool sent) {
    if (!enabled_)
        return;
    const QString entry = WallNow().time().toString(QStringLiteral("HH:mm:ss.zzz")) +
                          (sent ? QStringLiteral(" →\r\n") : QStringLiteral(" ←\r\n")) + text;
    emit appended(entry);
    const QByteArray bytes = EncodeTextLines(SplitTextLines(entry), TextEncoding::Utf8);
    struct stat info {};
    QString why;
    const int fd = OpenPlainFile(path_, O_WRONLY | O_APPEND | O_CREAT, &info, &why);
    const int code = fd < 0 ? -1 : WriteWhole(fd, bytes);
    if (code == 0)
        ::fstat(fd, &info);
    if (fd >= 0)
        ::close(fd);
    if (code) {
        if (code > 0)
            why = QString::fromLocal8Bit(std::strerror(code));
        if (!std::exchange(failing_, true))
            qCWarning(lcMain).noquote() << "SIP log" << path_ << "cannot be written:" << why;
        return;
    }
    failing_ = false;
    if (info.st_size >= options.rotateBytes)
        TurnOver();
}

void SipLog::TurnOver() {
    const auto name = [this](int n) { return n == 0 ? path_ : path_ + u'.' + QString::number(n); };
    QFile::remove(name(options.kept));
    for (int n = options.kept; n > 0; --n)
        QFile::rename(name(n - 1), name(n));
}

void SipLog::Finish() {
    if (!std::exchange(enabled_, false))
        return;
    qCInfo(lcMain).noquote() << "SIP log saved to" << path_;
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
