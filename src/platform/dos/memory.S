// The byte-block routines of the DOS build, which has no C library; the compiled code calls
// memcpy and memset by itself for structure copies and clears. Written with the string
// instructions (the direction flag is clear throughout), since a compiler would turn plain
// loops back into calls of these very routines.
        .code16
        .arch   i8086

        .text

// memcpy(destination AX, source DX, count CX) -> destination.
        .globl  memcpy
memcpy:
        push    %si
        push    %di
        mov     %ax, %di
        mov     %dx, %si
        rep     movsb
        pop     %di
        pop     %si
        ret

// memset(destination AX, value DX, count CX) -> destination.
        .globl  memset
memset:
        push    %di
        mov     %ax, %di
        mov     %ax, %bx
        mov     %dl, %al
        rep     stosb
        mov     %bx, %ax
        pop     %di
        ret

// memcmp(first AX, second DX, count CX) -> the difference of the first bytes that differ,
// as unsigned bytes, 0 when all count bytes are equal.
        .globl  memcmp
memcmp:
        push    %si
        push    %di
        mov     %ax, %si
        mov     %dx, %di
        xor     %ax, %ax
        jcxz    .Lequal
        repe    cmpsb
        je      .Lequal
        mov     -1(%si), %al
        mov     -1(%di), %dl
        mov     $0, %dh
        sub     %dx, %ax
.Lequal:
        pop     %di
        pop     %si
        ret

        .section .note.GNU-stack, "", @progbits
