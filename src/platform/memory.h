// The few byte-block routines the installer uses. The DOS build has no C library, so both
// builds take them from here (the compiler may emit calls to memcpy and memset by itself).
#pragma once

#include <stddef.h>

extern "C" {
void* memcpy(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* first, const void* second, size_t count);
}
