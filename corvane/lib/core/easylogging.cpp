// The logging library's implementation and its one storage, compiled once
// for the whole process: every deliverable links corvane and logs into it.
#include "corvane/lib/core/Easylogging.h"

#pragma GCC visibility push(default)
#include <easylogging++.cc>
INITIALIZE_EASYLOGGINGPP
#pragma GCC visibility pop
