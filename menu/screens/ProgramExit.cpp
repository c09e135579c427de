/*
 * Flushes all stdio streams, then ends the process with status 0.
 */
#include "screens/ProgramExit.hpp"

#include <cstdio>
#include <cstdlib>

void endProgramNow()
{
    std::fflush(nullptr);
    std::_Exit(0);
}
