// The byte-block routines of the DOS build, which has no C library. The compiled code may
// call them by itself for struct copies and clears. Written with the string instructions,
// since the compiler would turn plain loops back into calls of these very functions.
#include "platform/memory.h"

#include "installer/text.h"

extern "C" {

// In a section of its own, which the linker script puts above the stack. Its bytes are never
// read before they are written, so the start-up code does not clear them.
[[gnu::section(".top_of_memory")]] alignas(4) char TextStore[kTextStoreBytes];

void* memcpy(void* destination, const void* source, size_t count) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  void* d = destination;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* first, const void* second, size_t count) {
  const unsigned char* a = static_cast<const unsigned char*>(first);
  const unsigned char* b = static_cast<const unsigned char*>(second);
  for (size_t i = 0; i < count; ++i)
    if (a[i] != b[i]) return a[i] - b[i];
  return 0;
}
}
