// <windows.h> for the library's Windows code (the simulated part's file and its lock, the
// performance counter of the waits), without its rarely used parts and without the min and max
// macros that break std::min and std::max.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
