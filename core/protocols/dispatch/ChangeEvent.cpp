/*
 * Answers the formatters' questions about a change event, with a neutral result when the event has
 * no property or node.
 */
#include "protocols/dispatch/ChangeEvent.hpp"

#include "nodes/Property.hpp"
#include "nodes/Qx3Node.hpp"

String ChangeEvent::getNodePath() const
{
    return node_ != nullptr ? node_->getPath().toPathString() : String();
}

const char* ChangeEvent::getPropertyName() const
{
    return property_ != nullptr ? property_->getName() : "";
}

bool ChangeEvent::isReadOnly() const
{
    return property_ != nullptr && property_->isReadOnly();
}

uint32_t ChangeEvent::getValue(char* buffer, uint32_t size) const
{
    if (property_ == nullptr) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        // A node event has no value: empty text in any buffer with room, and the not-exists code.
        return Qx3Error::notExists;
    }
    return property_->toString(buffer, size);
}
