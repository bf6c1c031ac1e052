/* PKUNZIP.COM: unpacks the stored entries of a zip archive into a directory, for the DOSBox
   runs of the installer, which has the command interpreter run "pkunzip ARCHIVE TARGET".

   Usage: PKUNZIP ARCHIVE TARGET
   ARCHIVE is the zip file; TARGET an existing directory, with or without a drive ("D:\TOVIM",
   "OUT", "D:"). The words are separated by spaces or tabs.

   The archive is read from its first byte as a row of local entries, each a 30-byte header
   (signature 04034B50h), the entry's name, its extra field and its data; the first central
   directory or end record (signature 02014B50h or 06054B50h) ends the row. Every entry must
   be stored (method 0) and must carry its sizes in the header (flag bit 3, a data descriptor
   after the data, is refused). An entry whose name has a directory part ("DOCS/READ.ME",
   "DOCS/") is skipped with a line that says so: the installer makes the directories it needs
   itself, and every file of the package lies at the top of the archive. The data is copied
   in pieces of CHUNK_SIZE bytes, so an entry may be as large as DOS allows a file to be.

   Each file written gets one line on standard output; each refusal one line on standard
   error, naming the entry or the file.

   Exit codes: 0 every entry unpacked (or skipped); 1 the archive cannot be opened or read;
   2 the command line lacks ARCHIVE or TARGET; 3 the archive is damaged: a bad signature,
   a header or data cut short, a name too long, sizes that differ in a stored entry;
   4 an entry this program cannot unpack: another method, a data descriptor, encryption;
   5 a file cannot be created or written in full. */

        .code16
        .equ    STACK_SIZE, 1024
        .equ    NAME_SIZE, 128          /* room for a 63-byte TARGET, a backslash and a name */
        .equ    ENTRY_NAME_MAX, 63
        .equ    CHUNK_SIZE, 8192
        .equ    HEADER_SIZE, 30

        /* The fields of a local header that this program reads. */
        .equ    LH_FLAGS, 6
        .equ    LH_METHOD, 8
        .equ    LH_PACKED_SIZE, 18
        .equ    LH_SIZE, 22
        .equ    LH_NAME_LENGTH, 26
        .equ    LH_EXTRA_LENGTH, 28

        .equ    FLAG_ENCRYPTED, 0x0001
        .equ    FLAG_DESCRIPTOR, 0x0008

        .section .text.start, "ax"
        .globl _start
_start:
        cld
        movw    $stack_top, %sp

        /* The command tail: its length at 80h, its text from 81h. */
        movb    0x80, %cl
        xorb    %ch, %ch
        movw    $0x81, %si
        movw    %si, %bp
        addw    %cx, %bp                /* BP: one past the last byte of the tail */
        movw    $archive_name, %di
        call    copy_token
        jc      usage
        movw    $target_path, %di
        call    copy_token
        jc      usage
        call    end_target_with_separator
        movw    %di, name_start

        movw    $archive_name, %dx
        movw    $0x3D00, %ax            /* open for reading */
        int     $0x21
        jc      cannot_open
        movw    %ax, archive_handle

next_entry:
        movw    $header, %dx
        movw    $HEADER_SIZE, %cx
        call    read_archive
        cmpw    $4, %ax
        jb      damaged_header
        cmpw    $0x4B50, header
        jne     damaged_header
        cmpw    $0x0403, header + 2
        je      local_entry
        cmpw    $0x0201, header + 2     /* the central directory: no more entries */
        je      all_done
        cmpw    $0x0605, header + 2     /* the end record of an archive with no entries */
        je      all_done
        jmp     damaged_header

local_entry:
        cmpw    $HEADER_SIZE, %ax
        jne     damaged_header
        movw    header + LH_NAME_LENGTH, %cx
        testw   %cx, %cx
        jz      damaged_header
        cmpw    $ENTRY_NAME_MAX, %cx
        ja      name_too_long
        movw    name_start, %dx         /* the name goes straight after TARGET\ */
        pushw   %cx
        call    read_archive
        popw    %cx
        cmpw    %cx, %ax
        jne     damaged_header
        movw    name_start, %di
        addw    %cx, %di
        movb    $0, (%di)

        movw    header + LH_EXTRA_LENGTH, %dx
        xorw    %cx, %cx
        call    skip_archive

        testw   $FLAG_DESCRIPTOR, header + LH_FLAGS
        jnz     has_descriptor
        testw   $FLAG_ENCRYPTED, header + LH_FLAGS
        jnz     is_encrypted
        cmpw    $0, header + LH_METHOD
        jne     not_stored
        movw    header + LH_PACKED_SIZE, %ax
        movw    header + LH_PACKED_SIZE + 2, %dx
        cmpw    header + LH_SIZE, %ax
        jne     sizes_differ
        cmpw    header + LH_SIZE + 2, %dx
        jne     sizes_differ
        movw    %ax, bytes_left
        movw    %dx, bytes_left + 2

        call    has_directory_part
        jnc     unpack_file
        movw    $msg_skipped, %dx
        call    say_entry
        movw    bytes_left, %dx
        movw    bytes_left + 2, %cx
        call    skip_archive
        jmp     next_entry

unpack_file:
        movw    $target_path, %dx
        xorw    %cx, %cx
        movb    $0x3C, %ah
        int     $0x21
        jc      cannot_create
        movw    %ax, file_handle
        call    copy_data
        movw    file_handle, %bx
        movb    $0x3E, %ah
        int     $0x21
        jc      cannot_write
        movw    $msg_unpacked, %dx
        call    say_path
        jmp     next_entry

all_done:
        movw    $0x4C00, %ax
        int     $0x21

/* Copies bytes_left bytes from the archive to file_handle, a chunk at a time. Ends the run
   when the archive ends early or the file takes fewer bytes than it is given. */
copy_data:
        movw    $CHUNK_SIZE, %cx
        cmpw    $0, bytes_left + 2
        jne     1f                      /* 64 KiB or more left: a whole chunk */
        movw    bytes_left, %ax
        testw   %ax, %ax
        jz      2f
        cmpw    %cx, %ax
        jae     1f
        movw    %ax, %cx
1:      movw    %cx, chunk_length
        movw    $chunk, %dx
        call    read_archive
        cmpw    chunk_length, %ax
        jne     data_cut_short
        movw    file_handle, %bx
        movw    chunk_length, %cx
        movw    $chunk, %dx
        movb    $0x40, %ah
        int     $0x21
        jc      cannot_write
        cmpw    chunk_length, %ax
        jne     cannot_write            /* DOS writes short when the disk is full */
        movw    chunk_length, %ax
        subw    %ax, bytes_left
        sbbw    $0, bytes_left + 2
        jmp     copy_data
2:      ret

/* Reads CX bytes of the archive to DX; AX gets the count read. A read error ends the run. */
read_archive:
        movw    archive_handle, %bx
        movb    $0x3F, %ah
        int     $0x21
        jc      cannot_read
        ret

/* Moves the archive's position CX:DX bytes on. */
skip_archive:
        movw    archive_handle, %bx
        movw    $0x4201, %ax            /* from the current position */
        int     $0x21
        jc      cannot_read
        ret

/* Carry set when the entry's name holds a slash or a backslash. */
has_directory_part:
        movw    name_start, %si
1:      lodsb
        testb   %al, %al
        jz      2f
        cmpb    $'/', %al
        je      3f
        cmpb    $'\\', %al
        je      3f
        jmp     1b
2:      clc
        ret
3:      stc
        ret

/* Puts a backslash after TARGET unless it already ends in one or in a drive's colon; DI is
   on TARGET's closing zero and is left on the first byte of the entry name. */
end_target_with_separator:
        movb    -1(%di), %al
        cmpb    $'\\', %al
        je      1f
        cmpb    $':', %al
        je      1f
        movb    $'\\', (%di)
        incw    %di
1:      ret

        .equ    TOKEN_MAX, NAME_SIZE - ENTRY_NAME_MAX - 2
#include "tail_words.inc"

/* Writes the zero-ended text at SI to handle BX. */
write_text:
        movw    %si, %dx
        xorw    %cx, %cx
1:      lodsb
        testb   %al, %al
        jz      2f
        incw    %cx
        jmp     1b
2:      movb    $0x40, %ah
        int     $0x21
        ret

/* Writes, to handle BX, the zero-ended text at DX, the text at SI and a line end. */
write_line:
        pushw   %si
        movw    %dx, %si
        call    write_text
        popw    %si
        call    write_text
        movw    $line_end, %si
        jmp     write_text

/* Says on standard output the text at DX and the path of the file just written. */
say_path:
        movw    $1, %bx
        movw    $target_path, %si
        jmp     write_line

/* Says on standard output the text at DX and the entry's name. */
say_entry:
        movw    $1, %bx
        movw    name_start, %si
        jmp     write_line

/* Ends the run with exit code AL after writing, to standard error, the text at DX and the
   text at SI. */
refuse:
        pushw   %ax
        movw    $2, %bx
        call    write_line
        popw    %ax
        movb    $0x4C, %ah
        int     $0x21

usage:
        movw    $msg_usage, %dx
        movw    $empty, %si
        movb    $2, %al
        jmp     refuse
cannot_open:
        movw    $msg_cannot_open, %dx
        movw    $archive_name, %si
        movb    $1, %al
        jmp     refuse
cannot_read:
        movw    $msg_cannot_read, %dx
        movw    $archive_name, %si
        movb    $1, %al
        jmp     refuse
damaged_header:
        movw    $msg_damaged, %dx
        movw    $archive_name, %si
        movb    $3, %al
        jmp     refuse
name_too_long:
        movw    $msg_name_too_long, %dx
        movw    $archive_name, %si
        movb    $3, %al
        jmp     refuse
sizes_differ:
        movw    $msg_sizes_differ, %dx
        movw    name_start, %si
        movb    $3, %al
        jmp     refuse
data_cut_short:
        movw    $msg_cut_short, %dx
        movw    name_start, %si
        movb    $3, %al
        jmp     refuse
not_stored:
        movw    $msg_not_stored, %dx
        movw    name_start, %si
        movb    $4, %al
        jmp     refuse
has_descriptor:
        movw    $msg_descriptor, %dx
        movw    name_start, %si
        movb    $4, %al
        jmp     refuse
is_encrypted:
        movw    $msg_encrypted, %dx
        movw    name_start, %si
        movb    $4, %al
        jmp     refuse
cannot_create:
        movw    $msg_cannot_create, %dx
        movw    $target_path, %si
        movb    $5, %al
        jmp     refuse
cannot_write:
        movw    $msg_cannot_write, %dx
        movw    $target_path, %si
        movb    $5, %al
        jmp     refuse

        .section .data
msg_unpacked:       .asciz "PKUNZIP: unpacked "
msg_skipped:        .asciz "PKUNZIP: skipped, it names a directory: "
msg_usage:          .asciz "PKUNZIP: usage: PKUNZIP ARCHIVE TARGET"
msg_cannot_open:    .asciz "PKUNZIP: cannot open the archive "
msg_cannot_read:    .asciz "PKUNZIP: cannot read the archive "
msg_damaged:        .asciz "PKUNZIP: damaged entry header in "
msg_name_too_long:  .asciz "PKUNZIP: an entry name is too long in "
msg_sizes_differ:   .asciz "PKUNZIP: stored entry with two sizes: "
msg_cut_short:      .asciz "PKUNZIP: the archive ends inside "
msg_not_stored:     .asciz "PKUNZIP: compressed, only stored entries are unpacked: "
msg_descriptor:     .asciz "PKUNZIP: sizes in a data descriptor are not supported: "
msg_encrypted:      .asciz "PKUNZIP: encrypted, cannot unpack: "
msg_cannot_create:  .asciz "PKUNZIP: cannot create "
msg_cannot_write:   .asciz "PKUNZIP: cannot write all of "
line_end:           .asciz "\r\n"
empty:              .asciz ""

        .section .bss
archive_handle: .skip 2
file_handle:    .skip 2
name_start:     .skip 2
chunk_length:   .skip 2
bytes_left:     .skip 4
header:         .skip HEADER_SIZE
archive_name:   .skip NAME_SIZE
/* TARGET, a backslash and the entry's name: the path of the file being written. */
target_path:    .skip NAME_SIZE
        .balign 2
chunk:          .skip CHUNK_SIZE
stack:          .skip STACK_SIZE
stack_top:
