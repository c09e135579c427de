/*
 * Holds the registered board in an atomic pointer, so threads read it without a lock; null until
 * set.
 */
#include "protocols/debug/DebugProtocolBoard.hpp"

#include <atomic>

namespace {

std::atomic<DebugProtocolBoard*> processBoard{nullptr};

} // namespace

void DebugProtocolBoard::setBoard(DebugProtocolBoard* board)
{
    processBoard.store(board);
}

DebugProtocolBoard* DebugProtocolBoard::getBoard()
{
    return processBoard.load();
}
