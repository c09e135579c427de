/*
 * Reads the host's interfaces into plain records of up-and-running state and IP addresses, then
 * picks from them the address the boot-failure text shows. deviceAddress reads through the virtual
 * interfaces, so a subclass can supply other records.
 */
#include "screens/NetworkAddressSource.hpp"

#include <QDebug>
#include <QNetworkInterface>

QList<NetworkAddressSource::Interface> NetworkAddressSource::interfaces() const
{
    QList<Interface> result;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& each : all) {
        Interface entry;
        const QNetworkInterface::InterfaceFlags flags = each.flags();
        entry.upAndRunning =
            flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        const QList<QNetworkAddressEntry> entries = each.addressEntries();
        for (const QNetworkAddressEntry& address : entries) {
            entry.addresses.append(address.ip());
        }
        result.append(entry);
    }
    return result;
}

QString NetworkAddressSource::deviceAddress() const
{
    QString address;
    const QList<Interface> all = interfaces();
    for (const Interface& each : all) {
        if (!each.upAndRunning) {
            continue;
        }
        for (const QHostAddress& ip : each.addresses) {
            if (ip.protocol() == QAbstractSocket::IPv4Protocol &&
                ip != QHostAddress(QHostAddress::LocalHost)) {
                address = ip.toString();
                qDebug() << address;
            }
        }
    }
    return address;
}
