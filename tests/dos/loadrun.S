/* LOADRUN.COM: loads CHILD.COM with exec AL=1, as a debugger does, checks what DOS gave back,
   starts the child by a jump of its own to the entry point on the child's stack, and when the
   child has ended (DOS going on after the exec call a second time, the child's terminate
   address) ends with the child's exit code. A test of the simulated PC.

   Exit code: the child's, when every check held; else 80h with bits set for what failed:
     0 62h after the load does not name the child (whose PSP, a .COM's, is its CS),
     1 the child's stack is not at FFFCh or its top word not 0: a .COM's FFFEh with its
       starting AX, 0, pushed,
     2 62h after the child's end does not name this program again,
     3 4Dh does not give an ordinary end.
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
        movw    %sp, %cs:sp_saved
        movb    $0, %cs:arrivals
        movb    $0, %cs:failed
        movw    $child_name, %dx
        movw    $param_block, %bx
        movw    $0x4B01, %ax
        clc
        int     $0x21
        /* Back here twice: after the load, and when the child ends. Only CS can be trusted, and
           nothing below may touch the carry before the jc. */
        cli
        movw    %cs, %ax
        movw    %ax, %ss
        movw    %cs:sp_saved, %sp
        sti
        movw    %ax, %ds
        movw    %ax, %es
        movb    $255, %al
        jc      report
        incb    arrivals
        cmpb    $1, arrivals
        jne     child_ended

        movb    $0x62, %ah
        int     $0x21
        cmpw    param_start + 2, %bx
        je      1f
        orb     $0x01, failed
1:      les     param_stack, %di
        cmpw    $0xFFFC, %di
        jne     2f
        cmpw    $0, %es:(%di)
        je      1f
2:      orb     $0x02, failed
1:      movw    param_start + 2, %ax    /* the child's DS and ES: its PSP */
        cli
        movw    param_stack + 2, %ss
        movw    param_stack, %sp
        sti
        popw    %bx                     /* the child's starting AX */
        movw    %ax, %ds
        movw    %ax, %es
        movw    %bx, %ax
        ljmpw   *%cs:param_start

child_ended:
        movb    $0x62, %ah
        int     $0x21
        movw    %cs, %ax
        cmpw    %ax, %bx
        je      1f
        orb     $0x04, failed
1:      movb    $0x4D, %ah
        int     $0x21
        cmpb    $0, %ah
        je      1f
        orb     $0x08, failed
1:      cmpb    $0, failed
        je      report
        movb    failed, %al
        orb     $0x80, %al
report:
        movb    $0x4C, %ah
        int     $0x21

        .section .data
child_name:     .asciz "CHILD.COM"
param_block:    .word 0                 /* a copy of our environment */
param_tail:     .word tail, 0
                .word 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF
param_stack:    .word 0, 0              /* filled in by the load */
param_start:    .word 0, 0
tail:           .byte 3
                .ascii " hi"
                .byte 0x0D

        .section .bss
sp_saved:       .skip 2
arrivals:       .skip 1
failed:         .skip 1
        .balign 2
stack:          .skip STACK_SIZE
stack_top:
