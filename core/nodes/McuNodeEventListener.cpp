/*
 * Keeps a process-wide map from board-side nodes to the translator nodes presenting them, and
 * forwards change reports to the translator's property of the same name. The translator pointer is
 * copied out under lock_ and used after the lock is released.
 */
#include "nodes/McuNodeEventListener.hpp"

#include "Lock/ScopedLock.hpp"
#include "nodes/Qx3Node.hpp"

namespace Mcu {

NodeEventListener& NodeEventListener::getInstance()
{
    static NodeEventListener* instance = new NodeEventListener();
    return *instance;
}

void NodeEventListener::registerTranslator(Qx3Node* translator, Node* node)
{
    ScopedLock guard(lock_);
    translators_[node] = translator;
}

void NodeEventListener::unregisterTranslator(Node* node)
{
    ScopedLock guard(lock_);
    translators_.erase(node);
}

void NodeEventListener::unregisterTranslator(Node* node, Qx3Node* translator)
{
    ScopedLock guard(lock_);
    const auto found = translators_.find(node);
    // Checking the translator keeps an older translator's unregistration from removing a newer
    // registration for the same node.
    if (found != translators_.end() && found->second == translator) {
        translators_.erase(found);
    }
}

void NodeEventListener::onPropertyChanged(Node* node, const McuPropertyDescriptor* descriptor, uint16_t,
                                          uint32_t)
{
    // Index-only reports from reportChangedByIndex carry a null descriptor and end here.
    if (descriptor == nullptr) {
        return;
    }
    Qx3Node* translator = nullptr;
    {
        ScopedLock guard(lock_);
        const auto found = translators_.find(node);
        if (found == translators_.end()) {
            return;
        }
        translator = found->second;
    }
    // A translator unregisters in its destructor; destroying it while its node still reports
    // from another thread is its owner's error, as for any node.
    if (Property* property = translator->findProperty(descriptor->name)) {
        property->notify();
    }
}

} // namespace Mcu
