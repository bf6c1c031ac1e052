// The one routine through which the DOS build makes every DOS and BIOS call: INT n with a
// set of registers read from memory, the registers it leaves written back. The offsets are
// those of platform::Registers: AX 0, BX 2, CX 4, DX 6, SI 8, DI 10, BP 12, DS 14, ES 16,
// flags 18.
//
// The routine serves the exec call (4Bh) too, after which DOS 2.x keeps nothing but CS:IP:
// SS and SP are kept in variables reached through CS and set again before the stack is used,
// the flags are taken without a push, and everything else comes back from the stack.
        .code16
        .arch   i8086

        .data
        .balign 2
.Lsaved_sp:     .word   0
.Lsaved_ss:     .word   0
.Lsaved_ax:     .word   0
.Lsaved_flags:  .byte   0

        .text

// InterruptWithRegisters(number, r): the number in AL, the offset of r (in the program's
// segment, which is SS) in DX. Keeps SI, DI, BP, DS and ES for the compiled code; any
// interrupt may change them.
        .globl  InterruptWithRegisters
InterruptWithRegisters:
        push    %bp
        push    %si
        push    %di
        push    %ds
        push    %es
        movb    %al, %cs:.Lnumber       // the INT instruction below takes its number from here
        jmp     .Lload                  // a jump empties the prefetch queue of the old byte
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
        mov     %sp, %cs:.Lsaved_sp
        mov     %ss, %cs:.Lsaved_ss
        .byte   0xCD                    // INT n
.Lnumber:
        .byte   0
        mov     %ax, %cs:.Lsaved_ax
        lahf                            // carry and zero are all the callers read
        mov     %ah, %cs:.Lsaved_flags
        cli                             // an interrupt between the two would find half a stack
        mov     %cs:.Lsaved_ss, %ss
        mov     %cs:.Lsaved_sp, %sp
        sti
        mov     %cs:.Lsaved_ax, %ax
        push    %bp
        push    %ds
        push    %bx
        mov     %sp, %bp                // 0 BX, 2 DS, 4 BP, 6 r, all as the call left them
        mov     6(%bp), %bx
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
        mov     %cs:.Lsaved_flags, %al
        mov     $0, %ah
        mov     %ax, 18(%bx)
        pop     %dx
        pop     %es
        pop     %ds
        pop     %di
        pop     %si
        pop     %bp
        ret

        .section .note.GNU-stack, "", @progbits
