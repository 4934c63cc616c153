; TOVAMARK.COM FILE: runs in DOSBox before the DOS program, so that TOVA can find where DOSBox
; keeps the text screen. It fills the 80 x 25 screen with words that no program draws (each five
; times the last plus 3B29h, from 1234h), puts "TOVAMARK" in the BIOS's intra-application area
; (0040:00F0), creates FILE to say so (TOVA looks at DOSBox's memory only then: reading it while
; DOSBox starts would slow the start), and waits for the key word FFFFh, which TOVA puts in the
; keyboard buffer once it has found the screen. Before all that it loads a palette no program
; loads (the 16 palette registers and the 256 DAC entries), by which TOVA finds where DOSBox keeps
; the palette. Then it clears the area, sets mode 3 again (a blank screen, the cursor at the top,
; the palette a mode set loads) and ends.
        cpu     8086
        org     100h

start:  mov     ax, 1002h                 ; the palette registers: ES:DX, 16 and the border
        mov     dx, registers
        int     10h
        mov     dx, 3C8h                ; the DAC from entry 0: each word's top six bits
        xor     al, al
        out     dx, al
        inc     dx
        mov     cx, 768
        mov     ax, 2468h
dac:    mov     bx, ax
        mov     al, ah
        shr     al, 1
        shr     al, 1
        out     dx, al
        mov     ax, bx
        shl     ax, 1
        shl     ax, 1
        add     ax, bx
        add     ax, 3B29h
        loop    dac

        mov     ax, 0B800h
        mov     es, ax
        xor     di, di
        mov     cx, 2000
        mov     ax, 1234h
        cld
fill:   stosw
        mov     bx, ax
        shl     ax, 1
        shl     ax, 1
        add     ax, bx
        add     ax, 3B29h
        loop    fill

        mov     ax, 40h
        mov     es, ax
        mov     di, 0F0h
        mov     si, signature
        mov     cx, 8
        rep     movsb

        push    ds
        pop     es
        mov     si, 81h                 ; the tail: blanks, the file's name, CR
.blank: cmp     byte [si], ' '
        jne     .name
        inc     si
        jmp     .blank
.name:  mov     dx, si
.end:   cmp     byte [si], 0Dh
        je      .cut
        inc     si
        jmp     .end
.cut:   mov     byte [si], 0
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      ack
        mov     bx, ax
        mov     ah, 3Eh
        int     21h

ack:    mov     ah, 10h                 ; an enhanced key: FFFFh comes through as it is
        int     16h
        cmp     ax, 0FFFFh
        jne     ack

        mov     ax, 40h
        mov     es, ax
        mov     di, 0F0h
        xor     ax, ax
        mov     cx, 4
        rep     stosw
        mov     ax, 3
        int     10h
        mov     ax, 4C00h
        int     21h

signature:
        db      "TOVAMARK"
registers:
%assign i 0
%rep 16
        db      (15h + i * 7) & 3Fh
%assign i i + 1
%endrep
        db      0
