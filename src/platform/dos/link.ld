/* TOVINST.COM: a flat image loaded by DOS at offset 100h of the program segment, with code,
   data and stack in one 64 KiB segment (CS = DS = ES = SS). */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

STACK_BYTES = 2048;

SECTIONS
{
  . = 0x100;
  .image : {
    *(.startup)
    *(.text .text.*)
    __constants_start = .;
    *(.rodata .rodata.*)
    __data_start = .;
    *(.data .data.*)
    __loader_entry = .;
    *(.loader_entry)
  }
  __image_end = .;
  /* TOVINST.COM's budget: the link fails rather than make a larger program. */
  IMAGE_BUDGET_BYTES = 12288;
  ASSERT(__image_end - 0x100 <= IMAGE_BUDGET_BYTES, "TOVINST.COM is larger than its 12 KiB budget")
  /* The routine that copies the resident loader over the start of the image must lie beyond
     the bytes it overwrites, and the loader's code must end before the fields it leaves free. */
  ASSERT(__loader_entry >= 0x100 + 0x210, "the loader's copy routine would overwrite itself")
  ASSERT(ResidentLoaderCodeEnd - ResidentLoaderCode <= 0xB0, "the loader's code runs into ProgramPath")

  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "a static object needs a constructor; the start-up code runs none")

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }

  . = ALIGN(16);
  __stack_bottom = .;
  . += STACK_BYTES;
  __stack_top = .;
  /* The text store last, so that the block can end where its texts end while a child runs. */
  .top_of_memory (NOLOAD) : { *(.top_of_memory) }
  __memory_end = .;
  /* The paragraphs from the program segment prefix to the end of the store, for the start-up
     check; computed here, where 10000h is no overflow. */
  __memory_paragraphs = ABSOLUTE((__memory_end + 15) / 16);
  /* Refuse to build rather than wrap past the end of the one segment. */
  ASSERT(__memory_end <= 0x10000, "image, data and stack do not fit in one segment")

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) }
}
