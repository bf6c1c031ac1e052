// CopyOverProgramAndContinueAt(next), the Continuation's near address in AX: copies its
// bytes over its offset of the program's own segment (where this program's code starts),
// sets SS:SP and continues at CS:IP, interrupts off. The link places this routine behind the
// bytes a copy over the start of the image overwrites; every field is read before the copy,
// so nothing of the program is used after it. The fields, with 2-byte near pointers: the
// bytes 0, their count 2, where they go 4, code 6 (offset, segment), stack 10 (offset,
// segment).
        .code16
        .arch   i8086

        .section .loader_entry, "ax"
        .globl  CopyOverProgramAndContinueAt
CopyOverProgramAndContinueAt:
        mov     %ax, %bx
        mov     0(%bx), %si             // the bytes' near address
        mov     2(%bx), %cx             // their count
        mov     4(%bx), %di             // where they go
        mov     6(%bx), %ax             // code: offset, segment
        mov     8(%bx), %dx
        mov     10(%bx), %bp            // stack: offset, segment
        mov     12(%bx), %bx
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
