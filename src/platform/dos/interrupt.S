// The one routine through which the DOS build makes every DOS and BIOS call: INT n with a
// set of registers read from memory, the registers it leaves written back. The offsets are
// those of platform::Registers: AX 0, BX 2, CX 4, DX 6, SI 8, DI 10, BP 12, DS 14, ES 16,
// flags 18.
        .code16
        .text

// InterruptWithRegisters(number, r), with the number in AL and the offset of r (in the
// program's segment, which is SS) in DX, as the register calling convention passes them.
// Keeps EBX, ESI, EDI, EBP, DS and ES for the compiled code; any interrupt may change them.
        .globl  InterruptWithRegisters
InterruptWithRegisters:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        movb    %al, %cs:.Lnumber       // the INT instruction below takes its number from here
        jmp     .Lload                  // a jump, so that no older processor runs the old byte
.Lload:
        push    %dx                     // r, found again through SS after the call
        mov     %dx, %bx
        mov     0(%bx), %ax
        mov     4(%bx), %cx
        mov     6(%bx), %dx
        mov     8(%bx), %si
        mov     10(%bx), %di
        mov     12(%bx), %bp
        mov     16(%bx), %es
        push    14(%bx)
        mov     2(%bx), %bx
        pop     %ds
        .byte   0xCD                    // INT n
.Lnumber:
        .byte   0
        pushf
        push    %bp
        push    %ds
        push    %bx
        mov     %sp, %bp                // 0 BX, 2 DS, 4 BP, 6 flags, 8 r, all as the call left them
        mov     8(%bp), %bx
        push    %ss
        pop     %ds
        mov     %ax, 0(%bx)
        mov     %cx, 4(%bx)
        mov     %dx, 6(%bx)
        mov     %si, 8(%bx)
        mov     %di, 10(%bx)
        mov     %es, 16(%bx)
        pop     2(%bx)
        pop     14(%bx)
        pop     12(%bx)
        pop     18(%bx)
        pop     %dx
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .note.GNU-stack, "", @progbits
