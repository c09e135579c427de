/*
 * Keeps each protocol's command processors, grouped by type, and the current client-to-processor
 * bindings. The coordinator adds processors, starts them, then binds a client to its bound
 * processor or to an idle one and unbinds the processor when it reports done. A processor counts
 * as idle while no binding refers to it. The destructor stops every processor and then deletes it.
 */
#include "protocols/dispatch/CommandProcessorRegistry.hpp"

#include "protocols/dispatch/CommandProcessor.hpp"

CommandProcessorRegistry::CommandProcessorRegistry(MessageCoordinatorInterface* coordinator)
    : coordinator_(coordinator)
{
}

CommandProcessorRegistry::~CommandProcessorRegistry()
{
    // Every processor is told to stop before any of them is deleted.
    stopAll();
    for (auto& [type, list] : processors_) {
        for (CommandProcessor* processor : list) {
            delete processor;
        }
    }
    processors_.clear();
    bindings_.clear();
}

void CommandProcessorRegistry::add(CommandProcessor* processor)
{
    if (processor != nullptr) {
        processors_[processor->getProtocolType()].push_back(processor);
    }
}

void CommandProcessorRegistry::startAll()
{
    for (auto& [type, list] : processors_) {
        for (CommandProcessor* processor : list) {
            // A processor already running is skipped, so a second startAll leaves it and its
            // coordinator alone.
            if (!processor->isRunning()) {
                processor->setMessageCoordinator(coordinator_);
                processor->start();
            }
        }
    }
}

void CommandProcessorRegistry::stopAll()
{
    for (auto& [type, list] : processors_) {
        for (CommandProcessor* processor : list) {
            processor->stop();
        }
    }
}

bool CommandProcessorRegistry::hasProtocol(ProtocolType type) const
{
    return processors_.count(type) != 0;
}

bool CommandProcessorRegistry::boundProcessor(ProtocolClient* client, CommandProcessor*& processor) const
{
    const auto found = bindings_.find(client);
    if (found == bindings_.end()) {
        return false;
    }
    // The processor argument is written only when a binding is found.
    processor = found->second;
    return true;
}

bool CommandProcessorRegistry::idleProcessor(ProtocolType type, CommandProcessor*& processor) const
{
    const auto list = processors_.find(type);
    if (list == processors_.end()) {
        return false;
    }
    size_t running = 0;
    for (const CommandProcessor* candidate : list->second) {
        if (candidate->isRunning()) {
            ++running;
        }
    }
    // Counted by the processor's type, never the client's: a bound client may be gone already
    // (its last request released, the processor not done yet).
    size_t bound = 0;
    // The scan uses the processor's own type, so a binding whose client is already gone still
    // counts against the idle capacity.
    for (const auto& [client, holder] : bindings_) {
        if (holder->getProtocolType() == type) {
            ++bound;
        }
    }
    // Example: three running and two bound leaves one free, so the scan goes on; two running and
    // two bound returns false at once.
    if (running <= bound) {
        return false;
    }
    // The first processor in list order that no binding holds is taken.
    for (CommandProcessor* candidate : list->second) {
        if (!isBound(candidate)) {
            processor = candidate;
            return true;
        }
    }
    return false;
}

void CommandProcessorRegistry::bind(ProtocolClient* client, CommandProcessor* processor)
{
    // operator[] overwrites any earlier binding of this client.
    bindings_[client] = processor;
}

void CommandProcessorRegistry::unbind(CommandProcessor* processor)
{
    for (auto binding = bindings_.begin(); binding != bindings_.end(); ++binding) {
        if (binding->second == processor) {
            // Returning right after erase keeps the invalidated iterator from being advanced, and
            // removes only the first match.
            bindings_.erase(binding);
            return;
        }
    }
}

void CommandProcessorRegistry::forgetClient(ProtocolClient* client)
{
    for (auto& [type, list] : processors_) {
        for (CommandProcessor* processor : list) {
            // Each processor is also a NotificationGenerator, so each one drops the client's
            // subscriptions.
            processor->removeClient(client);
        }
    }
}

std::vector<CommandProcessor*> CommandProcessorRegistry::processors() const
{
    std::vector<CommandProcessor*> all;
    for (const auto& [type, list] : processors_) {
        // The map is ordered by ProtocolType, so this matches the order in which startAll starts
        // them.
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

bool CommandProcessorRegistry::isBound(const CommandProcessor* processor) const
{
    for (const auto& [client, holder] : bindings_) {
        if (holder == processor) {
            return true;
        }
    }
    return false;
}
