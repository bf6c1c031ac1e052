// The few byte-block routines the installer uses. The DOS build has no C library, so both
// builds take them from here (the compiler may emit calls to memcpy and memset by itself).
#pragma once

#include <stddef.h>

extern "C" {
void* memcpy(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* first, const void* second, size_t count);

// The bytes of the store of text values (installer/text.h), placed by the platform: the DOS
// build keeps them at the top of the program's memory, above the stack, so that its block can
// end where the store's texts end while a child program runs (ShrinkMemoryBlock).
extern char TextStore[];
}
