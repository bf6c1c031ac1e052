// CopyOverProgramAndContinueAt(next), the Continuation's near address in EAX as the register
// calling convention passes it: copies its bytes over its offset of the program's own segment
// (where this program's code starts), sets SS:SP and continues at CS:IP, interrupts off. The
// link places this routine behind the bytes a copy over the start of the image overwrites;
// every field is read before the copy, so nothing of the program is used after it.
        .code16
        .section .loader_entry, "ax"
        .globl  CopyOverProgramAndContinueAt
CopyOverProgramAndContinueAt:
        mov     %ax, %bx
        mov     0(%bx), %si             // the bytes' near address
        mov     4(%bx), %cx             // their count
        mov     6(%bx), %di             // where they go
        mov     8(%bx), %ax             // code: offset, segment
        mov     10(%bx), %dx
        mov     12(%bx), %bp            // stack: offset, segment
        mov     14(%bx), %bx
        cli                             // no interrupt sees half a copy
        cld
        push    %cs
        pop     %es
        rep     movsb
        mov     %bx, %ss
        mov     %bp, %sp
        push    %dx
        push    %ax
        lret

        .section .note.GNU-stack, "", @progbits
