#pragma once

#include <QHostAddress>
#include <QList>

// The host's interfaces as the boot-failure screen needs them; tests give their own.
class NetworkAddressSource {
public:
    struct Interface {
        bool upAndRunning = false;
        QList<QHostAddress> addresses;
    };

    virtual ~NetworkAddressSource() = default;
    // In the system's interface order.
    virtual QList<Interface> interfaces() const;

    // The address the log and firmware links name: the last IPv4 address other than 127.0.0.1 of
    // an interface that is up and running; empty when there is none.
    QString deviceAddress() const;
};
