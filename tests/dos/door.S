/* The door of the sample package, stored in it as TOVIMBRA.EXE: a .COM image under an .EXE
   name, which DOS runs as a .COM because the file does not start with "MZ". It stands in for
   the real door at the end of an installation and records what it was started with, so that
   a test can see how the installer left the machine.

   Before it shows anything of its own it records the screen it found: mode, size, cursor
   and every cell of the active text page. Then it shows "Tovimbra door started:" and its
   command tail on one line, writes DOOR.LOG in the current directory and ends with exit code
   0; when DOOR.LOG cannot be written it says so and ends with exit code 1.

   DOOR.LOG is one record, all numbers little-endian (door_log.h reads it):
     offset size  field
       0     4    magic "DOOR"
       4     1    record version, 2
       5     1    current drive (INT 21h AH=19h): 0 is A:
       6     2    INT 2Fh vector, offset (INT 21h AX=352Fh, BX)
       8     2    INT 2Fh vector, segment (ES)
      10     2    the door's own program segment prefix
      12     2    conventional memory in KiB (INT 12h)
      14     2    number N of memory blocks recorded
      16    64    current directory of the current drive (INT 21h AH=47h), without drive and
                  leading backslash, zero-ended and padded with zeros ("" at the root)
      80     1    command tail length (PSP 80h)
      81   127    command tail text (PSP 81h); bytes past its length are whatever the PSP holds
     208     1    video mode (INT 10h AH=0Fh, AL)
     209     1    text columns C (INT 10h AH=0Fh, AH)
     210     1    text rows R (BIOS data 0040:0084 plus one, or 25 when that byte is 0), cut
                  to MAX_SCREEN_CELLS / C when the page has more cells than the record holds
     211     1    active display page (INT 10h AH=0Fh, BH)
     212     1    cursor row, from 0 (INT 10h AH=03h on the active page, DH)
     213     1    cursor column, from 0 (DL)
     214     1    cursor start scan line (CH)
     215     1    cursor end scan line (CL)
     216  C*R*2   the active page as the door found it, row by row, a character byte then an
                  attribute byte per cell: from B000h in mode 7, else B800h, at the page's
                  offset (BIOS data 0040:004E)
       S   7*N    (S = 216 + C*R*2) the memory blocks in chain order, from the first block
                  (the word at ES:[BX-2] after INT 21h AH=52h): segment of the block's header
                  (2), its type byte, 'M' or 'Z' (1), owner (2), size in paragraphs after the
                  header (2)
   The walk stops after the block of type 'Z', after a block of any other type (recorded, so
   a reader sees the damage), or after MAX_BLOCKS blocks. */

        .code16
        .equ    STACK_SIZE, 512
        .equ    HEADER_SIZE, 216
        .equ    BLOCK_SIZE, 7
        .equ    MAX_BLOCKS, 64
        .equ    MAX_SCREEN_CELLS, 132 * 60     /* the largest text mode of any adapter */

        .section .text.start, "ax"
        .globl _start
_start:
        cld
        movw    $stack_top, %sp
        call    record_screen
        call    show_start_line
        call    record_machine
        call    walk_memory_blocks
        call    write_log
        movw    $0x4C00, %ax
        int     $0x21

/* Writes "Tovimbra door started:", the command tail and a line end to standard output. */
show_start_line:
        movw    $msg_started, %dx
        movw    $msg_started_len, %cx
        call    write_stdout
        movw    $0x81, %dx
        movb    0x80, %cl
        xorb    %ch, %ch
        call    write_stdout
        movw    $line_end, %dx
        movw    $2, %cx
        jmp     write_stdout

/* Records the screen's mode, size and cursor in the fixed part and copies the active page's
   cells into log_screen, their byte count into log_screen_bytes. */
record_screen:
        movb    $0x0F, %ah
        int     $0x10
        movb    %al, log_video_mode
        movb    %ah, log_columns
        movb    %bh, log_page
        movb    $0x03, %ah              /* BH still names the active page */
        int     $0x10
        movb    %dh, log_cursor_row
        movb    %dl, log_cursor_column
        movb    %ch, log_cursor_start
        movb    %cl, log_cursor_end
        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        movb    0x84, %al
        movw    0x4E, %si               /* SI: the active page's offset in video memory */
        popw    %ds
        incb    %al
        cmpb    $1, %al
        jne     1f
        movb    $25, %al                /* adapters without the rows byte leave it 0 */
1:      movb    %al, log_rows
        mulb    log_columns
        cmpw    $MAX_SCREEN_CELLS, %ax
        jbe     2f
        movw    $MAX_SCREEN_CELLS, %ax  /* as many whole rows as log_screen holds */
        divb    log_columns
        movb    %al, log_rows
        mulb    log_columns
2:      shlw    $1, %ax
        movw    %ax, log_screen_bytes
        movw    %ax, %cx
        movw    $0xB800, %ax
        cmpb    $7, log_video_mode
        jne     3f
        movw    $0xB000, %ax
3:      movw    $log_screen, %di
        pushw   %ds
        movw    %ax, %ds
        rep movsb
        popw    %ds
        ret

/* Fills the fixed part of the record, the command tail included. */
record_machine:
        movb    $0x19, %ah
        int     $0x21
        movb    %al, log_drive
        movw    $0x352F, %ax
        int     $0x21
        movw    %bx, log_int2f_offset
        movw    %es, log_int2f_segment
        pushw   %cs
        popw    %es
        movw    %cs, log_psp
        int     $0x12
        movw    %ax, log_memory_kib
        movw    $log_directory, %di     /* zero it: DOS stops at the name's end */
        movw    $64, %cx
        xorb    %al, %al
        rep stosb
        movw    $log_directory, %si
        xorb    %dl, %dl                /* the current drive */
        movb    $0x47, %ah
        int     $0x21
        movw    $0x80, %si
        movw    $log_tail, %di
        movw    $128, %cx
        rep movsb
        ret

/* Walks the chain of memory blocks into the record, counting them in log_block_count. */
walk_memory_blocks:
        movb    $0x52, %ah
        int     $0x21
        movw    %es:-2(%bx), %ax        /* AX: segment of the block being read */
        pushw   %cs
        popw    %es
        movw    $log_blocks, %di
        xorw    %dx, %dx
1:      movw    %ax, (%di)
        pushw   %ds
        movw    %ax, %ds
        movb    0, %bl                  /* type */
        movw    1, %cx                  /* owner */
        movw    3, %si                  /* size */
        popw    %ds
        movb    %bl, 2(%di)
        movw    %cx, 3(%di)
        movw    %si, 5(%di)
        addw    $BLOCK_SIZE, %di
        incw    %dx
        cmpb    $'M', %bl
        jne     2f
        cmpw    $MAX_BLOCKS, %dx
        jae     2f
        addw    %si, %ax
        incw    %ax                     /* the next header follows this block's paragraphs */
        jmp     1b
2:      movw    %dx, log_block_count
        ret

/* Creates DOOR.LOG and writes the record to it: the fixed part, the screen, the blocks. Ends
   the run with exit code 1 on failure. */
write_log:
        movw    $log_name, %dx
        xorw    %cx, %cx
        movb    $0x3C, %ah
        int     $0x21
        jc      log_failed
        movw    %ax, %bx
        movw    $log_record, %dx
        movw    $HEADER_SIZE, %cx
        call    write_part
        movw    $log_screen, %dx
        movw    log_screen_bytes, %cx
        call    write_part
        movw    log_block_count, %ax
        movw    $BLOCK_SIZE, %cx
        mulw    %cx
        movw    %ax, %cx
        movw    $log_blocks, %dx
        call    write_part
        movb    $0x3E, %ah
        int     $0x21
        jc      log_failed
        ret

/* Writes CX bytes at DX to the handle in BX; ends the run through log_failed when DOS fails
   or writes fewer. */
write_part:
        movw    %cx, %si
        movb    $0x40, %ah
        int     $0x21
        jc      log_failed
        cmpw    %si, %ax
        jne     log_failed
        ret

log_failed:
        movw    $msg_failed, %dx
        movw    $msg_failed_len, %cx
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

/* Writes CX bytes at DX to standard output. */
write_stdout:
        movw    $1, %bx
        movb    $0x40, %ah
        int     $0x21
        ret

        .section .data
msg_started:
        .ascii  "Tovimbra door started:"
        .equ    msg_started_len, . - msg_started
line_end:
        .ascii  "\r\n"
msg_failed:
        .ascii  "Tovimbra door: cannot write DOOR.LOG\r\n"
        .equ    msg_failed_len, . - msg_failed
log_name:
        .asciz  "DOOR.LOG"
log_record:
        .ascii  "DOOR"
        .byte   2
log_drive:          .byte 0
log_int2f_offset:   .word 0
log_int2f_segment:  .word 0
log_psp:            .word 0
log_memory_kib:     .word 0
log_block_count:    .word 0
log_directory:      .skip 64
log_tail:           .skip 128
log_video_mode:     .byte 0
log_columns:        .byte 0
log_rows:           .byte 0
log_page:           .byte 0
log_cursor_row:     .byte 0
log_cursor_column:  .byte 0
log_cursor_start:   .byte 0
log_cursor_end:     .byte 0
        .if     . - log_record - HEADER_SIZE
        .error  "the record layout and HEADER_SIZE disagree"
        .endif
log_screen_bytes:   .word 0

        .section .bss
        .balign 2
log_screen:     .skip 2 * MAX_SCREEN_CELLS
log_blocks:     .skip BLOCK_SIZE * MAX_BLOCKS
stack:          .skip STACK_SIZE
stack_top:
