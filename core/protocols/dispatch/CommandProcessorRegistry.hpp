#pragma once

#include <map>
#include <vector>

#include "protocols/dispatch/ProtocolType.hpp"

class CommandProcessor;
class MessageCoordinatorInterface;
class ProtocolClient;

// The command processors of each protocol and which client each one serves at the moment. A
// processor is idle when no binding has it. Owned by the coordinator; the bindings are read and
// changed only under the coordinator's request lock, and the processor lists never change once
// the coordinator runs.
class CommandProcessorRegistry {
public:
    explicit CommandProcessorRegistry(MessageCoordinatorInterface* coordinator);
    // Stops and deletes every processor.
    ~CommandProcessorRegistry();
    CommandProcessorRegistry(const CommandProcessorRegistry&) = delete;
    CommandProcessorRegistry& operator=(const CommandProcessorRegistry&) = delete;

    // Takes ownership; appended to the list of its protocol type.
    void add(CommandProcessor* processor);
    // By protocol type, ascending, then list order: every processor not running yet reports to
    // the coordinator and is started.
    void startAll();
    void stopAll();

    bool hasProtocol(ProtocolType type) const;
    bool boundProcessor(ProtocolClient* client, CommandProcessor*& processor) const;
    // A processor of the type that serves nobody, when more of its processors run than are
    // bound.
    bool idleProcessor(ProtocolType type, CommandProcessor*& processor) const;
    // Replaces an earlier binding of the client.
    void bind(ProtocolClient* client, CommandProcessor* processor);
    // Removes the first binding, in client order, that has the processor.
    void unbind(CommandProcessor* processor);
    // Every processor's own generator forgets the client's subscriptions.
    void forgetClient(ProtocolClient* client);
    // For diagnostics and tests: the processors in start order.
    std::vector<CommandProcessor*> processors() const;

private:
    bool isBound(const CommandProcessor* processor) const;

    MessageCoordinatorInterface* const coordinator_;
    std::map<ProtocolType, std::vector<CommandProcessor*>> processors_; // owned
    std::map<ProtocolClient*, CommandProcessor*> bindings_;
};
