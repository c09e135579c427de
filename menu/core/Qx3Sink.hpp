#pragma once

#include <QString>

class Qx3Manager;
class Qx3Property;

// The receiver of QX3 answers and notifications: every object that reads or writes device state.
// Requests go out through the forwarding operations below, which name this sink as the receiver
// of the answer. Keys are "node.property"; values arrive unescaped and decoded from UTF-8.
//
// A sink is bound to one client: the one given, or the process's Qx3Manager::instance(). Its
// destructor removes it from every table of that client, so no answer or notification reaches a
// sink that is gone. Not copyable: the client's tables hold its address.
class Qx3Sink {
public:
    explicit Qx3Sink(Qx3Manager* manager = nullptr) : manager_(manager) {}
    virtual ~Qx3Sink();
    Qx3Sink(const Qx3Sink&) = delete;
    Qx3Sink& operator=(const Qx3Sink&) = delete;

    // An "n-" line of an answer block: the text after "n- ".
    virtual void onNode(const QString& nodeLine);
    // A "pr" or "pw" line of an answer block.
    virtual void onValue(const QString& key, const QString& value);
    // A CHG notification of a subscribed node.
    virtual void onChange(const QString& key, const QString& value);
    virtual void onNodeAdded(const QString& parent, const QString& child);
    virtual void onNodeRemoved(const QString& parent, const QString& child);

    void get(const QString& path);
    void set(const QString& path, const QString& value);
    void call(const QString& methodPath, const QString& arguments);
    void close(const QString& nodePath);
    // Warns when the OPEN could not be sent.
    void sendOpen(const QString& nodePath);
    // One request: a CALL of the method path, else a SET of the write path, else of the path,
    // with the display text converted by the property; nothing for a property without any.
    void writeProperty(const Qx3Property& property, const QString& text);

    Qx3Manager& qx3() const;

private:
    Qx3Manager* manager_;
};
