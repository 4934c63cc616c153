; SPINBRK.COM: hooks INT 1Bh (the BIOS's Ctrl-Break) and spins without any I/O until it is
; called, as an environment does while a BASIC program runs in a loop. Row 0 shows "TOVA
; SPINNING" while it spins; then it puts the vector back, writes "BREAK" to BREAK.TXT in the
; current directory, shows "TOVA BROKEN" on row 0 and ends with exit code 0.
        cpu     8086
        org     100h

start:  mov     ax, 3
        int     10h
        mov     si, spinning
        call    title

        mov     ax, 351Bh
        int     21h
        mov     [old_off], bx
        mov     [old_seg], es
        mov     ax, 251Bh
        mov     dx, handler
        int     21h

spin:   cmp     byte [cs:broken], 0
        je      spin

        push    ds
        mov     ax, 251Bh
        mov     dx, [old_off]
        mov     ds, [old_seg]
        int     21h
        pop     ds
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, file_name
        int     21h
        jc      .shown
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 5
        mov     dx, word_break
        int     21h
        mov     ah, 3Eh
        int     21h
.shown: mov     si, broken_text
        call    title
        mov     ax, 4C00h
        int     21h

handler:
        mov     byte [cs:broken], 1
        iret

; Writes the zero-ended text at SI on row 0 in white on blue.
title:  mov     ax, 0B800h
        mov     es, ax
        xor     di, di
        cld
        mov     ah, 1Fh
.next:  lodsb
        test    al, al
        jz      .end
        stosw
        jmp     .next
.end:   ret

spinning:
        db      "TOVA SPINNING", 0
broken_text:
        db      "TOVA BROKEN  ", 0
file_name:
        db      "BREAK.TXT", 0
word_break:
        db      "BREAK"
broken: db      0
old_off: dw     0
old_seg: dw     0
