#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <map>

// One property of the daemon's node tree as the front panel shows and edits it: where it is
// read, where a write goes (a SET of the read or the write path, or a CALL of a method), and the
// vocabulary between protocol values and display texts. Paths are kept in pieces joined with
// the port id, so one entry serves every port, board or EDID slot a page shows.
//
// Every property with a path is entered in the process-wide registry under its full path (the
// last one registered wins a shared path); SET values are converted through it. A copy carries
// every field but is not registered until its own setPath or setPortId. GUI thread only.
class Qx3Property {
public:
    Qx3Property() = default;
    Qx3Property(const Qx3Property& other);
    Qx3Property& operator=(const Qx3Property& other);
    // Drops the registry entry of its path when that entry is this property.
    virtual ~Qx3Property();

    // Display text to protocol value; a text without a pair passes unchanged.
    virtual QString textToValue(const QString& text) const;
    // Protocol value to display text; a value without a pair passes unchanged.
    virtual QString valueToText(const QString& value) const;

    // Each re-keys the registry: the old path's entry goes (whatever it points to), the new
    // path points here.
    void setPath(const QString& piece);
    void setPath(const QString& prefix, const QString& suffix);
    void setPortId(const QString& portId, bool fixed);
    // The registry is not touched.
    void setWritePath(const QString& piece);
    void setWritePath(const QString& prefix, const QString& suffix);
    void setMethodPath(const QString& piece);
    void setMethodPath(const QString& prefix, const QString& suffix);

    QString path() const { return pathParts_.join(portId_); }
    QString writePath() const { return writePathParts_.join(portId_); }
    QString methodPath() const { return methodPathParts_.join(portId_); }
    bool hasPath() const { return !pathParts_.isEmpty(); }
    bool hasWritePath() const { return !writePathParts_.isEmpty(); }
    bool hasMethod() const { return !methodPathParts_.isEmpty(); }
    bool hasFixedPortId() const { return fixedPortId_; }
    const QString& portId() const { return portId_; }

    // The display texts in the order added, duplicates kept.
    QStringList choices() const { return choices_; }
    void addValueText(const QString& value, const QString& text);
    // A value shown as itself.
    void addChoice(const QString& text);

private:
    void unregisterPath();
    void registerPath();

    QStringList pathParts_;
    QStringList writePathParts_;
    QStringList methodPathParts_;
    QString portId_;
    bool fixedPortId_ = false;
    QMap<QString, QString> textToValueMap_;
    QMap<QString, QString> valueToTextMap_;
    QStringList choices_;
};

// Full path to the property registered under it; not owning. Lives until the process exits.
using Qx3PropertyRegistry = std::map<QString, Qx3Property*>;
Qx3PropertyRegistry& propertyRegistry();
