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
