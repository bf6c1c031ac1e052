/* MUXCALL.COM: makes the resident loader's probe through INT 2Fh once, as a later installer
   makes it, and records in C:\MUXCALL.LOG the chain of handlers the call went through, as a
   door session that ran CHAIN2F.COM leaves it: the handler INT 2Fh names, taken to be
   CHAIN2F's, the handler that one passes on to, taken to be a resident loader, and the vector
   that loader passes on to.

   It takes no arguments. MUXCALL.LOG is nine little-endian words:
     offset  field
       0     INT 2Fh vector: offset, then segment S
       4     CHAIN2F's count (S:104h) before the call
       6     the same count after the call
       8     CX after the call: the probe's first signature word when no loader answered, the
             answer word when one did
      10     the handler CHAIN2F passes on to (S:106h): offset, then segment L
      14     the vector a loader at L passes on to (L:0204h): offset, then segment
   Exit code 0 when the log is written, 1 when it cannot be. 8086 instructions only. */
#include "startup/loader_layout.h"

        .arch   i8086
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        movw    $0x352F, %ax
        int     $0x21
        movw    %bx, log_vector
        movw    %es, log_vector + 2
        movw    %es:0x104, %ax
        movw    %ax, log_count_before
        movw    %es:0x106, %ax
        movw    %ax, log_next
        movw    %es:0x108, %ax
        movw    %ax, log_next + 2
        movw    %ax, %es
        movw    %es:LOADER_PREVIOUS_VECTOR, %ax
        movw    %ax, log_after_next
        movw    %es:LOADER_PREVIOUS_VECTOR + 2, %ax
        movw    %ax, log_after_next + 2

        movw    $LOADER_PROBE_KEY, %ax
        movw    $LOADER_SIGNATURE_1, %cx
        movw    $LOADER_SIGNATURE_2, %dx
        int     $0x2F
        movw    %cx, log_cx
        movw    log_vector + 2, %es
        movw    %es:0x104, %ax
        movw    %ax, log_count_after

        movb    $0x3C, %ah
        xorw    %cx, %cx
        movw    $log_name, %dx
        int     $0x21
        jc      failed
        movw    %ax, %bx
        movb    $0x40, %ah
        movw    $log_end - log_vector, %cx
        movw    $log_vector, %dx
        int     $0x21
        jc      failed
        movb    $0x3E, %ah
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
failed:
        movw    $0x4C01, %ax
        int     $0x21

        .section .data
log_name:
        .asciz  "C:\\MUXCALL.LOG"
        .balign 2
log_vector:             .word   0, 0
log_count_before:       .word   0
log_count_after:        .word   0
log_cx:                 .word   0
log_next:               .word   0, 0
log_after_next:         .word   0, 0
log_end:

        .section .note.GNU-stack, "", @progbits
