// The arithmetic helper routines that the compiler calls by their names in its target's
// run-time ABI, with the 8086's own mul and div. They follow the compiled code's convention
// (crt0.S): a 32-bit value is DX:AX in the first place and __r15:CX in the second.
        .code16
        .arch   i8086

        .text

// The low word of AX * DX.
        .globl  __mspabi_mpyi
__mspabi_mpyi:
        mul     %dx
        ret

// The low 32 bits of DX:AX * __r15:CX: the low words' full product plus the low words of the
// two cross products in the high word; the high words' product lies past 32 bits.
        .globl  __mspabi_mpyl
__mspabi_mpyl:
        push    %si
        push    %di
        mov     %dx, %si                // first high
        mov     %ax, %di                // first low
        mul     %cx                     // first low * second low
        push    %ax
        push    %dx
        mov     %si, %ax
        mul     %cx                     // first high * second low
        mov     %ax, %si
        mov     %di, %ax
        mulw    __r15                   // first low * second high
        add     %ax, %si
        pop     %dx
        add     %si, %dx
        pop     %ax
        pop     %di
        pop     %si
        ret

// The unsigned quotient DX:AX / __r15:CX. A divisor below 65,536 takes two 8086 divisions,
// high word first, each remainder carried into the next; a larger one takes 32 steps of
// shifting and subtracting (the quotient's bits shift into DX:AX as the dividend's shift out).
        .globl  __mspabi_divul
__mspabi_divul:
        cmpw    $0, __r15
        jne     .Lwide_divisor
        mov     %ax, %bx
        mov     %dx, %ax
        xor     %dx, %dx
        div     %cx                     // high word: AX quotient, DX remainder
        xchg    %ax, %bx
        div     %cx                     // (remainder : low word) / divisor
        mov     %bx, %dx
        ret
.Lwide_divisor:
        push    %si
        push    %di
        mov     %cx, %si                // divisor low
        mov     __r15, %di              // divisor high
        xor     %bx, %bx                // remainder high
        movw    $0, __r11               // remainder low
        mov     $32, %cx
.Lstep:
        shl     $1, %ax
        rcl     $1, %dx
        rclw    $1, __r11
        rcl     $1, %bx
        jc      .Lsubtract              // the remainder passed 32 bits: past any divisor
        cmp     %di, %bx                // remainder >= divisor?
        jb      .Lnext
        ja      .Lsubtract
        cmp     %si, __r11
        jb      .Lnext
.Lsubtract:
        sub     %si, __r11
        sbb     %di, %bx
        inc     %ax
.Lnext:
        loop    .Lstep
        pop     %di
        pop     %si
        ret

        .section .note.GNU-stack, "", @progbits
