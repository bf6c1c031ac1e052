/* STAGE.COM: readies a DOSBox-X run for the program under test.

   Usage: STAGE FONTFILE [FILE ...]
   Writes the adapter's 8x16 character font (INT 10h AX=1130h BH=06h: 256 characters of 16
   bytes, top row first, leftmost dot in the high bit) to FONTFILE, so that the host can read
   the text off the frames it is sent, and then deletes each FILE. A run's disk can only be
   given files, so an empty directory comes in holding a placeholder file that STAGE deletes.

   Exit codes: 0 done; 1 FONTFILE could not be written or a FILE not deleted; 2 no FONTFILE. */

        .code16
        .equ    TOKEN_MAX, 79
        .equ    FONT_BYTES, 256 * 16

        .section .text.start, "ax"
        .globl _start
_start:
        cld
        /* The command tail: its length at 80h, its text from 81h. */
        movb    0x80, %cl
        xorb    %ch, %ch
        movw    $0x81, %si
        movw    %si, %bp
        addw    %cx, %bp                /* BP: one past the last byte of the tail */

        movw    $name, %di
        call    copy_token
        jc      usage
        call    write_font
        jc      failed

delete_next:
        movw    $name, %di
        call    copy_token
        jc      done
        movw    $name, %dx
        movb    $0x41, %ah
        int     $0x21
        jc      failed
        jmp     delete_next

done:
        movw    $0x4C00, %ax
        int     $0x21
failed:
        movw    $0x4C01, %ax
        int     $0x21
usage:
        movw    $0x4C02, %ax
        int     $0x21

/* Creates the file named at `name` and writes the font into it; carry set on a failure. */
write_font:
        pushw   %bp
        movw    $0x1130, %ax
        movb    $0x06, %bh
        int     $0x10                   /* ES:BP: the font */
        movw    %bp, %dx
        popw    %bp
        pushw   %es
        pushw   %dx
        pushw   %cs
        popw    %es
        movw    $name, %dx
        xorw    %cx, %cx
        movb    $0x3C, %ah
        int     $0x21
        popw    %dx
        popw    %cx                     /* the font's segment */
        jc      1f
        movw    %ax, %bx
        pushw   %ds
        movw    %cx, %ds
        movw    $FONT_BYTES, %cx
        movb    $0x40, %ah
        int     $0x21
        popw    %ds
        jc      1f
        cmpw    $FONT_BYTES, %ax
        jne     2f
        movb    $0x3E, %ah
        int     $0x21
        ret
2:      stc
1:      ret

#include "tail_words.inc"

        .section .bss
name:
        .skip   TOKEN_MAX + 1
