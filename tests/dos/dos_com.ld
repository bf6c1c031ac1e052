/* Lays out a flat DOS .COM image: DOS loads the file at offset 100h of the program segment,
   after the 256-byte program segment prefix, with CS, DS, ES and SS all pointing at that
   segment. Code comes first so that execution starts at the first byte of the file. The
   zero-filled data stays out of the file (objcopy drops it); DOS does not clear the memory
   past the loaded image, so a program that needs that data zeroed clears it itself. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Last of the file: the part of a program that copies other bytes over the start of its own
     image (HANDHOST.COM, which puts a resident loader at 100h) and must outlive that copy.
     Such a program defines __overwritten_end, the first offset its copy leaves alone (any
     other overwrites nothing); this part, and the zero-filled data after it, must lie at or
     beyond it. */
  PROVIDE(__overwritten_end = 0x100);
  .survivor : {
    __survivor_start = .;
    *(.survivor)
  }
  ASSERT(__survivor_start >= __overwritten_end,
         "the code that runs after the copy over the image's start lies in the bytes it overwrites")
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  __image_end = .;
  /* Paragraphs from the start of the program segment prefix to the end of the image,
     the size a program asks DOS to keep when it shrinks its memory block. */
  __image_paragraphs = (__image_end + 15) / 16;
  /DISCARD/ : { *(.note .note.*) *(.comment) *(.eh_frame) *(.eh_frame_hdr) }
}
