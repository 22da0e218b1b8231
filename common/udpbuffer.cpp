#include "common/udpbuffer.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <sys/socket.h>
#include <sys/stat.h>

bool WidenReceiveBuffer(qintptr socket, int bytes) {
    // Past net.core.rmem_max where the program may (CAP_NET_ADMIN), else up to it.
    return ::setsockopt(int(socket), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0 ||
           ::setsockopt(int(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

qint64 DroppedDatagrams(qintptr socket) {
    struct stat status {};
    if (::fstat(int(socket), &status) != 0)
        return -1;
    const QByteArray inode = QByteArray::number(quint64(status.st_ino));
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the headings
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() >= 13 && fields.at(9) == inode)
                return fields.at(12).toLongLong();
        }
    }
    return -1;
}
