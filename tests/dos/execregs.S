/* EXECREGS.COM: execs CHILD.COM and reports, in its exit code, which of the registers that DOS
   does not return from an exec came back changed. A test of the simulated PC, which on its
   emulated CPU scrambles them as DOS 2.x loses them.

   Exit code bits, set when the register differs after the exec from what it was before:
     0 SS, 1 SP, 2 DS, 3 BX, 4 SI, 5 BP.
   Exit code 255: the exec call itself failed. */

        .code16
        .equ    STACK_SIZE, 512

        .section .text.start, "ax"
        .globl _start
_start:
        movw    $stack_top, %sp
        movw    $__image_paragraphs, %bx
        movb    $0x4A, %ah              /* ES is the program segment prefix here */
        int     $0x21

        movw    %cs, param_tail + 2
        movw    %sp, sp_before
        movw    $0x5A5A, %si            /* known values the exec must not be trusted with */
        movw    $0x1234, %bp
        movw    $child_name, %dx
        movw    $param_block, %bx
        movw    $0x4B00, %ax
        int     $0x21
        /* Everything is read through CS, the one segment register DOS keeps. */
        movw    %ss, %cs:ss_after
        movw    %sp, %cs:sp_after
        movw    %ds, %cs:ds_after
        movw    %bx, %cs:bx_after
        movw    %bp, %cs:bp_after
        movw    %si, %cs:si_after
        cli
        movw    %cs, %ax
        movw    %ax, %ss
        movw    %cs:sp_before, %sp
        sti
        movw    %ax, %ds
        movb    $255, %al
        jc      report

        xorb    %al, %al
        movw    %cs, %dx
        cmpw    %dx, ss_after
        je      1f
        orb     $0x01, %al
1:      movw    sp_before, %dx
        cmpw    %dx, sp_after
        je      1f
        orb     $0x02, %al
1:      movw    %cs, %dx
        cmpw    %dx, ds_after
        je      1f
        orb     $0x04, %al
1:      cmpw    $param_block, bx_after
        je      1f
        orb     $0x08, %al
1:      cmpw    $0x5A5A, si_after
        je      1f
        orb     $0x10, %al
1:      cmpw    $0x1234, bp_after
        je      report
        orb     $0x20, %al
report:
        movb    $0x4C, %ah
        int     $0x21

        .section .data
child_name:     .asciz "CHILD.COM"
param_block:    .word 0                 /* a copy of our environment */
param_tail:     .word empty_tail, 0
                .word 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF
empty_tail:     .byte 0, 0x0D

        .section .bss
sp_before:      .skip 2
ss_after:       .skip 2
sp_after:       .skip 2
ds_after:       .skip 2
bx_after:       .skip 2
bp_after:       .skip 2
si_after:       .skip 2
        .balign 2
stack:          .skip STACK_SIZE
stack_top:
