#pragma once
// The logging library's header with default visibility: its implementation
// lives once in corvane and every deliverable links to those symbols.

#pragma GCC visibility push(default)
#include <easylogging++.h>
#pragma GCC visibility pop
