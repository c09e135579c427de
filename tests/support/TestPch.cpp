// Only the precompiled header of the test programs is built from here.
