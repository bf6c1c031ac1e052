// The differential table: the system's own functions, and small functions for each kind of
// arithmetic the compiled code does, over tables of cases, one line of text for each case.
// The same source is compiled natively and into a DOS program of the 8086 build; every way of
// running them must write the same bytes.
#pragma once

#include <stdint.h>

// Takes each piece of the table's text as it is made.
using CaseWriter = void (*)(const char* bytes, uint16_t count);

// Writes the whole table, ending with the line "end".
void WriteCases(CaseWriter write);
