#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// Tells when the machine's network changes (an address comes, goes or changes, a link goes up
// or down), from the kernel's routing socket: no polling. A burst of changes is one report,
// debounceMs after the last of them.
class AddressWatch : public QObject {
    Q_OBJECT
public:
    explicit AddressWatch(QObject* parent = nullptr);
    ~AddressWatch() override;

    int debounceMs = 1000;
    // False (and why) when the kernel's routing socket cannot be opened.
    bool Start(QString* error);

signals:
    void changed();

private:
    void Read();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    class QTimer* settle_ = nullptr;
};
