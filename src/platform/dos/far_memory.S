// Bytes and words anywhere in the first megabyte: DS or ES is pointed at the segment for the
// one access or string instruction and put back at once, since the compiled code relies on
// DS = ES = SS. The direction flag is clear, so the string instructions go upwards.
        .code16
        .arch   i8086

        .text

// ReadFarByte(segment, offset) -> AL, AH clear.
        .globl  ReadFarByte
ReadFarByte:
        push    %ds
        mov     %ax, %ds
        mov     %dx, %bx
        mov     (%bx), %al
        mov     $0, %ah
        pop     %ds
        ret

// ReadFarWord(segment, offset) -> AX.
        .globl  ReadFarWord
ReadFarWord:
        push    %ds
        mov     %ax, %ds
        mov     %dx, %bx
        mov     (%bx), %ax
        pop     %ds
        ret

// WriteFarWord(segment, offset, value in CX).
        .globl  WriteFarWord
WriteFarWord:
        push    %ds
        mov     %ax, %ds
        mov     %dx, %bx
        mov     %cx, (%bx)
        pop     %ds
        ret

// FillFarWords(segment, offset, count in CX, value in __r15): rep stosw.
        .globl  FillFarWords
FillFarWords:
        push    %es
        push    %di
        mov     %ax, %es
        mov     %dx, %di
        mov     __r15, %ax
        rep     stosw
        pop     %di
        pop     %es
        ret

// CopyFarWordsDown(segment, to, from in CX, count in __r15): rep movsw, lowest word first.
        .globl  CopyFarWordsDown
CopyFarWordsDown:
        push    %ds
        push    %es
        push    %si
        push    %di
        mov     %ax, %es
        mov     %dx, %di
        mov     %cx, %si
        mov     __r15, %cx
        mov     %ax, %ds                // last: __r15 lies in the program's segment
        rep     movsw
        pop     %di
        pop     %si
        pop     %es
        pop     %ds
        ret

        .section .note.GNU-stack, "", @progbits
