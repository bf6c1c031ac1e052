// The store that the system keeps its text values in: its size and its bytes, which the
// platform places.
#pragma once

#include <stdint.h>

// The same in both builds, so that memory runs out at the same point natively and on DOS.
// It holds the longest line with its table entry and, beside them, what a run keeps in the
// store before the last file's lines (the answer, the paths, the command line and the
// interpreter's name, well under 2 KiB together).
constexpr uint16_t kTextStoreBytes = 34u * 1024;

extern "C" {
// The DOS build keeps the bytes at the top of the program's memory, above the stack, so that
// its block can end where the store's texts end while a child program runs
// (ShrinkMemoryBlock).
extern char TextStore[];
}
