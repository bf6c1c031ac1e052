/* RUNDUMP.COM: runs a program and records how it ended and what it left on the screen.

   Usage: RUNDUMP OUTFILE PROGRAM [ARGS]
   PROGRAM is a file name with its extension (there is no search of PATH). ARGS reach it as
   its command tail, with the blank that separates them from PROGRAM, the way the command
   interpreter passes a tail.

   OUTFILE receives one record, all numbers little-endian:
     offset size  field
       0     4    magic "RDMP"
       4     1    record version, 2
       5     1    flags: bit 0 set when the exec call failed (nothing ran)
       6     2    error code of the failed exec call (AX with carry set), else 0
       8     1    exit code (INT 21h AH=4Dh, AL), 0 when nothing ran
       9     1    termination type (INT 21h AH=4Dh, AH): 0 normal, 1 Ctrl+C,
                  2 critical error, 3 stay resident
      10     1    video mode (INT 10h AH=0Fh, AL)
      11     1    text columns (INT 10h AH=0Fh, AH)
      12     1    text rows (BIOS data 0040:0084 plus one, or 25 when that byte is 0)
      13     1    active display page (INT 10h AH=0Fh, BH)
      14     1    cursor row, from 0 (INT 10h AH=03h on the active page, DH)
      15     1    cursor column, from 0 (DL)
      16     1    cursor start scan line (CH)
      17     1    cursor end scan line (CL)
      18     2    segment of the video memory read: B000h in mode 7, else B800h
      20     2    offset of the active page in it (BIOS data 0040:004E)
      22     2    byte count N of the screen copy: columns * rows * 2
      24     N    the active page as the adapter holds it: a character byte, then an
                  attribute byte, row by row
    24+N     4    INT 2Fh vector before the exec: offset, segment (INT 21h AX=352Fh)
    28+N     4    INT 2Fh vector once PROGRAM has ended: offset, segment
    32+N     2    RUNDUMP's own program segment prefix
    34+N     2    number M of memory blocks recorded
    36+N   7*M    the memory blocks once PROGRAM has ended, in chain order from RUNDUMP's own
                  block (the header right below its PSP) on: segment of the block's header
                  (2), type byte, 'M' or 'Z' (1), owner (2), size in paragraphs (2). Every
                  block that PROGRAM or its children were given lies past RUNDUMP's own, so
                  the part of the chain that can hold what they left behind is all here. The
                  walk stops after the block of type 'Z', after a block of any other type
                  (recorded, so a reader sees the damage), or after MAX_BLOCKS blocks.

   Exit codes: 0 the record was written (whatever became of PROGRAM); 1 OUTFILE could not be
   created or written; 2 the command line lacks OUTFILE or PROGRAM. */

        .code16
        .equ    RECORD_SIZE, 24
        .equ    STACK_SIZE, 1024
        .equ    NAME_SIZE, 80
        .equ    AFTER_SIZE, 12
        .equ    BLOCK_SIZE, 7
        .equ    MAX_BLOCKS, 64

        .section .text.start, "ax"
        .globl _start
_start:
        cld
        /* DOS starts a .COM with the stack at the top of the 64K segment; move it into the
           image before handing the rest of memory back, so that the child can load there. */
        movw    $stack_top, %sp
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        movw    $__image_paragraphs, %bx
        movb    $0x4A, %ah              /* ES is the program segment prefix here */
        int     $0x21
        movw    $0x352F, %ax
        int     $0x21
        movw    %bx, rec_int2f_before
        movw    %es, rec_int2f_before + 2
        pushw   %cs
        popw    %es

        /* The command tail: its length at 80h, its text from 81h. */
        movb    0x80, %cl
        xorb    %ch, %ch
        movw    $0x81, %si
        movw    %si, %bp
        addw    %cx, %bp                /* BP: one past the last byte of the tail */

        movw    $out_name, %di
        call    copy_token
        jc      usage
        movw    $prog_name, %di
        call    copy_token
        jc      usage

        /* What is left, from the blank after PROGRAM on, becomes the child's tail. */
        movw    %bp, %cx
        subw    %si, %cx
        movw    $child_tail, %di
        movb    %cl, %al
        stosb
        rep movsb
        movb    $0x0D, %al
        stosb

        /* The parameter block: environment segment 0 gives the child a copy of ours;
           the two FCB pointers are FFFFh:FFFFh. */
        movw    $child_tail, param_tail
        movw    %cs, param_tail + 2
        movw    $0xFFFF, %ax
        movw    %ax, param_fcb1
        movw    %ax, param_fcb1 + 2
        movw    %ax, param_fcb2
        movw    %ax, param_fcb2 + 2

        movw    %sp, saved_sp
        movw    %ss, saved_ss
        movw    $prog_name, %dx
        movw    $param_block, %bx
        movw    $0x4B00, %ax
        int     $0x21
        /* DOS 2.x returns from the exec call with every register but CS:IP undefined, the
           stack included; the flags still carry the result. Nothing below touches them
           until the carry is tested. */
        cli
        movw    %cs:saved_ss, %ss
        movw    %cs:saved_sp, %sp
        sti
        pushw   %cs
        popw    %ds
        pushw   %cs
        popw    %es
        cld
        jnc     exec_done
        orb     $1, rec_flags
        movw    %ax, rec_exec_error
        jmp     read_screen
exec_done:
        movb    $0x4D, %ah
        int     $0x21
        movw    %ax, rec_exit_code      /* exit code and termination type, side by side */

read_screen:
        movb    $0x0F, %ah
        int     $0x10
        movb    %al, rec_mode
        movb    %ah, rec_columns
        movb    %bh, rec_page
        movb    $0x03, %ah              /* BH still names the active page */
        int     $0x10
        movb    %dh, rec_cursor_row
        movb    %dl, rec_cursor_col
        movb    %ch, rec_cursor_start
        movb    %cl, rec_cursor_end

        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        movb    0x84, %al
        movw    0x4E, %bx
        popw    %ds
        incb    %al
        cmpb    $1, %al
        jne     1f
        movb    $25, %al                /* adapters without the rows byte leave it 0 */
1:      movb    %al, rec_rows
        movw    %bx, rec_page_offset

        call    record_after_the_run

        movw    $0xB800, rec_video_seg
        cmpb    $7, rec_mode
        jne     1f
        movw    $0xB000, rec_video_seg
1:      movb    rec_columns, %al
        mulb    rec_rows
        shlw    $1, %ax
        movw    %ax, rec_screen_bytes

        /* Write the record: the fixed part, the screen straight from video memory, then the
           vectors and the memory blocks. */
        movw    $out_name, %dx
        xorw    %cx, %cx
        movb    $0x3C, %ah
        int     $0x21
        jc      write_failed
        movw    %ax, %bx
        movw    $record, %dx
        movw    $RECORD_SIZE, %cx
        movb    $0x40, %ah
        int     $0x21
        jc      write_failed
        cmpw    $RECORD_SIZE, %ax
        jne     write_failed
        movw    rec_screen_bytes, %cx
        movw    rec_page_offset, %dx
        pushw   %ds
        movw    rec_video_seg, %ax
        movw    %ax, %ds
        movb    $0x40, %ah
        int     $0x21
        popw    %ds
        jc      write_failed
        cmpw    rec_screen_bytes, %ax
        jne     write_failed
        movw    rec_block_count, %ax
        movb    $BLOCK_SIZE, %cl
        mulb    %cl
        addw    $AFTER_SIZE, %ax
        movw    %ax, %cx
        movw    %ax, %si                /* the count to check the write against */
        movw    $after_record, %dx
        movb    $0x40, %ah
        int     $0x21
        jc      write_failed
        cmpw    %si, %ax
        jne     write_failed
        movb    $0x3E, %ah
        int     $0x21
        jc      write_failed
        movw    $0x4C00, %ax
        int     $0x21

write_failed:
        movw    $msg_write, %dx
        movw    $msg_write_len, %cx
        call    write_stderr
        movw    $0x4C01, %ax
        int     $0x21

usage:
        movw    $msg_usage, %dx
        movw    $msg_usage_len, %cx
        call    write_stderr
        movw    $0x4C02, %ax
        int     $0x21

/* Fills the part of the record that follows the screen: the INT 2Fh vector as the program
   left it, and the memory blocks from RUNDUMP's own on. */
record_after_the_run:
        movw    $0x352F, %ax
        int     $0x21
        movw    %bx, rec_int2f_after
        movw    %es, rec_int2f_after + 2
        pushw   %cs
        popw    %es
        movw    %cs, rec_own_psp
        movw    %cs, %dx
        decw    %dx                     /* DX: the header of RUNDUMP's own block */
        movw    $rec_blocks, %di
        xorw    %bx, %bx                /* the blocks recorded so far */
1:      pushw   %ds
        movw    %dx, %ds
        movb    0, %cl                  /* type */
        movw    1, %si                  /* owner */
        movw    3, %ax                  /* size */
        popw    %ds
        movw    %dx, (%di)
        movb    %cl, 2(%di)
        movw    %si, 3(%di)
        movw    %ax, 5(%di)
        addw    $BLOCK_SIZE, %di
        incw    %bx
        cmpb    $'M', %cl
        jne     2f
        cmpw    $MAX_BLOCKS, %bx
        jae     2f
        addw    %ax, %dx
        incw    %dx
        jmp     1b
2:      movw    %bx, rec_block_count
        ret

        .equ    TOKEN_MAX, NAME_SIZE - 1
#include "tail_words.inc"

/* Writes CX bytes at DX to standard error. */
write_stderr:
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        ret

        .section .data
record:
        .ascii  "RDMP"
        .byte   2
rec_flags:          .byte 0
rec_exec_error:     .word 0
rec_exit_code:      .byte 0
rec_term_type:      .byte 0
rec_mode:           .byte 0
rec_columns:        .byte 0
rec_rows:           .byte 0
rec_page:           .byte 0
rec_cursor_row:     .byte 0
rec_cursor_col:     .byte 0
rec_cursor_start:   .byte 0
rec_cursor_end:     .byte 0
rec_video_seg:      .word 0
rec_page_offset:    .word 0
rec_screen_bytes:   .word 0
        .if     . - record - RECORD_SIZE
        .error  "the record layout and RECORD_SIZE disagree"
        .endif
after_record:
rec_int2f_before:   .word 0, 0
rec_int2f_after:    .word 0, 0
rec_own_psp:        .word 0
rec_block_count:    .word 0
        .if     . - after_record - AFTER_SIZE
        .error  "the record layout and AFTER_SIZE disagree"
        .endif
/* Right after the count, so that one write gives the part after the screen. */
rec_blocks:         .skip MAX_BLOCKS * BLOCK_SIZE

msg_write:
        .ascii  "RUNDUMP: cannot write the record file\r\n"
        .equ    msg_write_len, . - msg_write
msg_usage:
        .ascii  "RUNDUMP: usage: RUNDUMP OUTFILE PROGRAM [ARGS]\r\n"
        .equ    msg_usage_len, . - msg_usage

        .section .bss
saved_sp:       .skip 2
saved_ss:       .skip 2
param_block:    .skip 2                 /* environment segment */
param_tail:     .skip 4
param_fcb1:     .skip 4
param_fcb2:     .skip 4
out_name:       .skip NAME_SIZE
prog_name:      .skip NAME_SIZE
child_tail:     .skip 128
        .balign 2
stack:          .skip STACK_SIZE
stack_top:
