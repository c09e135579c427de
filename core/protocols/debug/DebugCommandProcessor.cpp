/*
 * Executes the current item only when it is a debug message, ignoring its result.
 */
#include "protocols/debug/DebugCommandProcessor.hpp"

#include "protocols/debug/DebugProtocolMessage.hpp"

void DebugCommandProcessor::execute()
{
    if (auto* message = dynamic_cast<DebugProtocolMessage*>(getCurrent())) {
        (void)message->execute();
    }
}
