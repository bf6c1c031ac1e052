/* COUNT21.COM: a resident program that takes over INT 21h, counts every call that reaches it
   and passes each one on to the handler it found there, as disk caches, keyboard enhancers
   and network redirectors do.

   Usage: COUNT21 [J]
   Without J a call goes on by PUSHF and a far call, and comes back through this program,
   which returns to the caller with the status flags the call gave; with J it goes on by a
   far jump, and the handler it found returns to the caller itself.

   The count is a 32-bit number at offset 104h of the program's segment, the segment that the
   INT 21h vector names while the program is installed. The program stays resident (31h) with
   its image, exit code 0, and never takes itself out again. */

        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        .byte   0xE9                    /* a near jump, so that the count stays where it is */
        .word   install - (. + 2)
        .byte   0
count:  .long   0                       /* at 104h: the calls that reached the handler */

/* The status flags a call gives back: CF PF AF ZF SF OF. */
        .set    STATUS_FLAGS, 0x08D5
/* An exec that returns on DOS 2.x keeps only CS:IP; its nested execs (a command interpreter
   that starts a program) save their stacks here in turn. */
        .set    MAX_EXEC_DEPTH, 8

handler:
        addw    $1, %cs:count
        adcw    $0, %cs:count + 2
        cmpb    $0, %cs:by_jump
        jne     pass_by_jump
        cmpb    $0x4B, %ah
        je      pass_exec
        pushf
        lcall   *%cs:previous
return_with_status:
        /* The caller's flags with the call's status flags in them, then back to the caller. */
        pushw   %bp
        movw    %sp, %bp
        pushw   %ax
        pushf
        popw    %ax
        andw    $STATUS_FLAGS, %ax
        andw    $~STATUS_FLAGS, 6(%bp)
        orw     %ax, 6(%bp)
        popw    %ax
        popw    %bp
        iret

pass_by_jump:
        ljmp    *%cs:previous

/* An exec: the caller's stack pointer kept in this segment across the call, one place per
   nested exec, and nothing pushed before it is back. */
pass_exec:
        pushw   %bx
        movw    %cs:exec_depth, %bx
        cmpw    $MAX_EXEC_DEPTH * 4, %bx
        jae     too_deep
        movw    %ss, %cs:saved_stacks(%bx)
        movw    %sp, %cs:saved_stacks + 2(%bx)
        addw    $2, %cs:saved_stacks + 2(%bx)   /* the stack without the BX pushed here */
        addw    $4, %cs:exec_depth
        popw    %bx
        pushf
        lcall   *%cs:previous
        movw    %cs:exec_depth, %bx     /* BX is lost on the way out of an exec anyway */
        movw    %cs:saved_stacks - 4(%bx), %ss
        movw    %cs:saved_stacks - 2(%bx), %sp
        pushf
        subw    $4, %cs:exec_depth
        popf
        jmp     return_with_status
too_deep:
        popw    %bx
        ljmp    *%cs:previous

previous:       .word   0, 0
by_jump:        .byte   0
        .balign 2
exec_depth:     .word   0
saved_stacks:   .fill   MAX_EXEC_DEPTH * 2, 2, 0
resident_end:

install:
        /* J anywhere in the command tail: pass calls on by a far jump. */
        movb    0x80, %cl
        xorb    %ch, %ch
        movw    $0x81, %di
        movb    $'J', %al
        cld
        repne   scasb
        jne     1f
        movb    $1, by_jump
1:      movw    $0x3521, %ax
        int     $0x21
        movw    %bx, previous
        movw    %es, previous + 2
        movw    $0x2521, %ax
        movw    $handler, %dx
        int     $0x21
        movw    $resident_end + 15, %dx
        movb    $4, %cl
        shrw    %cl, %dx
        movw    $0x3100, %ax
        int     $0x21
