#include "monitor/sip/siplistener.h"

#include "common/udpbuffer.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>

namespace {
// Text handed to the main thread but not yet handled, at most: a flood waits in the socket's
// buffer (and is dropped there by the system) instead of piling up in memory.
constexpr qint64 kMaxPendingBytes = 4 << 20;
} // namespace
#include <QVariant>

// Lives on the listener's thread and owns the socket there.
class SipSocketWorker : public QObject {
    Q_OBJECT
public:
    bool Bind(quint16 port, QString* error, quint16* bound) {
        Close();
        socket_ = new QUdpSocket(this);
        if (!socket_->bind(QHostAddress::AnyIPv4, port)) {
            *error = socket_->errorString();
            Close();
            return false;
        }
        // Room for a burst of call offers while the main thread is busy.
        WidenReceiveBuffer(socket_->socketDescriptor());
        connect(socket_, &QUdpSocket::readyRead, this, &SipSocketWorker::ReadPending);
        *bound = socket_->localPort();
        return true;
    }

    void Close() {
        delete socket_;
        socket_ = nullptr;
    }

    bool Send(const QByteArray& datagram, const QHostAddress& to, quint16 port, QString* error) {
        QUdpSocket* socket = socket_;
        QUdpSocket ephemeral;
        if (!socket)
            socket = &ephemeral;
        if (socket->writeDatagram(datagram, to, port) != datagram.size()) {
            *error = socket->errorString();
            return false;
        }
        return true;
    }

    // Called on the main thread once a datagram of that many bytes has been handled.
    void Handled(qint64 bytes) { pending_ -= bytes; }

signals:
    void received(const QString& text, qint64 bytes);

private:
    void ReadPending() {
        while (socket_ && socket_->hasPendingDatagrams()) {
            if (pending_ >= kMaxPendingBytes) {
                QTimer::singleShot(5, this, &SipSocketWorker::ReadPending);
                return;
            }
            const QNetworkDatagram datagram = socket_->receiveDatagram();
            const qint64 bytes = datagram.data().size() * 2 + 64;
            pending_ += bytes;
            emit received(QString::fromUtf8(datagram.data()), bytes);
        }
    }

    QUdpSocket* socket_ = nullptr;
    std::atomic<qint64> pending_{0};
};

SipListener::SipListener(QObject* parent) : QObject(parent), worker_(new SipSocketWorker) {
    thread_.setObjectName(QStringLiteral("SIP listener"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // Queued into this object's thread: datagrams are handled there one at a time, in order.
    connect(
        worker_, &SipSocketWorker::received, this,
        [this](const QString& text, qint64 bytes) {
            emit datagramReceived(text);
            worker_->Handled(bytes);
        },
        Qt::QueuedConnection);
    thread_.start();
}

SipListener::~SipListener() {
    Stop();
    thread_.quit();
    thread_.wait();
}

bool SipListener::Start(quint16 port, QString* error) {
    bool ok = false;
    QMetaObject::invokeMethod(
        worker_, [&] { ok = worker_->Bind(port, error, &boundPort_); },
        Qt::BlockingQueuedConnection);
    active_ = ok;
    if (!ok)
        boundPort_ = 0;
    return ok;
}

void SipListener::Stop() {
    QMetaObject::invokeMethod(
        worker_, [&] { worker_->Close(); }, Qt::BlockingQueuedConnection);
    active_ = false;
    boundPort_ = 0;
}

bool SipListener::IsActive() const {
    return active_;
}

bool SipListener::Send(const QByteArray& datagram, const QHostAddress& to, quint16 port,
                       QString* error) {
    bool ok = false;
    QMetaObject::invokeMethod(
        worker_, [&] { ok = worker_->Send(datagram, to, port, error); },
        Qt::BlockingQueuedConnection);
    return ok;
}

#include "siplistener.moc"
