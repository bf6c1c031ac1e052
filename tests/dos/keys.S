/* KEYS.COM: types keys for the next program by storing them in the BIOS keyboard buffer.

   Usage: KEYS word [word ...]
   Each word is exactly four hex digits: the scan code in the high byte and the character
   code in the low byte, the same word that INT 16h AH=00h hands back for that key (so
   "KEYS 2064 1C0D" types d and then Enter). Words are separated by spaces or tabs.

   Every word is checked before any key is stored, so a bad command line leaves the buffer
   as it was. Keys go in through INT 16h AH=05h, which reports AL=1 when the BIOS buffer
   (15 keys) is full.

   Exit codes: 0 every key stored; 1 the buffer filled up (the keys before it stay stored);
   2 a word that is not four hex digits. */

        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        /* The command tail: its length at 80h, its text from 81h. */
        movb    0x80, %cl
        xorb    %ch, %ch
        movw    $0x81, %si
        movw    %si, %di
        addw    %cx, %di                /* DI: one past the last byte of the tail */
        xorw    %bp, %bp                /* BP: number of words parsed */
        movw    $words, %bx

next_word:
        call    skip_blanks
        cmpw    %di, %si
        jae     parsed
        cmpw    $MAX_WORDS, %bp
        jae     bad_word
        xorw    %dx, %dx                /* DX collects the word */
        movw    $4, %cx
next_digit:
        cmpw    %di, %si
        jae     bad_word
        lodsb
        call    hex_value
        jc      bad_word
        .rept   4
        shlw    %dx
        .endr
        orb     %al, %dl
        loop    next_digit
        /* A fifth digit or any other character glued to the word is an error too. */
        cmpw    %di, %si
        jae     store_word
        movb    (%si), %al
        call    is_blank
        jne     bad_word
store_word:
        movw    %dx, (%bx)
        addw    $2, %bx
        incw    %bp
        jmp     next_word

parsed:
        movw    $words, %si
        movw    %bp, %di                /* DI: words left to store */
store_next:
        testw   %di, %di
        jz      all_stored
        lodsw
        movw    %ax, %cx
        pushw   %cx
        movb    $0x05, %ah
        int     $0x16
        popw    %cx
        testb   %al, %al
        jnz     buffer_full
        decw    %di
        jmp     store_next

all_stored:
        movw    $0x4C00, %ax
        int     $0x21

buffer_full:
        /* CX still holds the word that did not fit; show it in the message. */
        movw    %cx, %ax
        movw    $full_word, %di
        call    put_hex_word
        movw    $msg_full, %dx
        movw    $msg_full_len, %cx
        call    write_stderr
        movw    $0x4C01, %ax
        int     $0x21

bad_word:
        movw    $msg_bad, %dx
        movw    $msg_bad_len, %cx
        call    write_stderr
        movw    $0x4C02, %ax
        int     $0x21

/* Advances SI past spaces and tabs, stopping at DI. */
skip_blanks:
        cmpw    %di, %si
        jae     1f
        movb    (%si), %al
        call    is_blank
        jne     1f
        incw    %si
        jmp     skip_blanks
1:      ret

/* ZF set when AL is a space or a tab. */
is_blank:
        cmpb    $' ', %al
        je      1f
        cmpb    $'\t', %al
1:      ret

/* Turns the hex digit in AL into its value; carry set when AL is no hex digit. */
hex_value:
        subb    $'0', %al
        jb      2f
        cmpb    $9, %al
        jbe     1f
        orb     $0x20, %al              /* now 'A'-'F' and 'a'-'f' both give 31h-36h */
        subb    $('a' - '0'), %al
        jb      2f
        cmpb    $5, %al
        ja      2f
        addb    $10, %al
1:      clc
        ret
2:      stc
        ret

/* Writes AX as four hex digits to the bytes at DI. */
put_hex_word:
        movw    $4, %cx
1:      .rept   4
        rolw    %ax
        .endr
        movb    %al, %dl
        andb    $0x0F, %dl
        addb    $'0', %dl
        cmpb    $'9', %dl
        jbe     2f
        addb    $('A' - '9' - 1), %dl
2:      movb    %dl, (%di)
        incw    %di
        loop    1b
        ret

/* Writes CX bytes at DX to standard error, so that a redirect of the output keeps them off
   the file and they stay on the screen. */
write_stderr:
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        ret

        .equ    MAX_WORDS, 32           /* a 127-byte tail holds at most 25 words */

        .section .data
msg_full:
        .ascii  "KEYS: the keyboard buffer is full; key "
full_word:
        .ascii  "0000 and those after it were not stored\r\n"
        .equ    msg_full_len, . - msg_full
msg_bad:
        .ascii  "KEYS: each key must be four hex digits, scan code then character code\r\n"
        .equ    msg_bad_len, . - msg_bad

        .section .bss
words:
        .skip   MAX_WORDS * 2
