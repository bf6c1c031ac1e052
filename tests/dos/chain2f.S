/* CHAIN2F.COM: a resident program that takes over INT 2Fh, counts every call that reaches it
   and passes each one on by a far jump to the handler it found there, as print spoolers,
   network redirectors and CD-ROM extensions do. Run as a door, it stands for a door session
   that leaves such a program in memory.

   It takes no arguments. The count is a 16-bit number at offset 104h of the program's
   segment, the segment that the INT 2Fh vector names while it is installed, and the handler it
   found follows it at 106h (offset, then segment); it must not be 0000h:0000h. The program
   gives its environment back to DOS, stays resident (31h) with the handler, exit code 0, and
   never takes itself out again. 8086 instructions only. */

        .arch   i8086
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        jmp     install
        .org    4
count:  .word   0                       /* at 104h: the calls that reached the handler */
previous:
        .word   0, 0                    /* at 106h: the handler found at install */

handler:
        incw    %cs:count
        ljmp    *%cs:previous
resident_end:

install:
        movw    $0x352F, %ax
        int     $0x21
        movw    %bx, previous
        movw    %es, previous + 2
        movw    $0x252F, %ax
        movw    $handler, %dx
        int     $0x21
        movw    0x2C, %es
        movb    $0x49, %ah
        int     $0x21
        movw    $(resident_end - _start + 0x100 + 15) >> 4, %dx
        movw    $0x3100, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
