; TOVAMARK.COM FILE: runs in DOSBox before the DOS program, so that TOVA can find where DOSBox
; keeps the text screen. It fills the 80 x 25 screen with words that no program draws (each five
; times the last plus 3B29h, from 1234h), puts "TOVAMARK" in the BIOS's intra-application area
; (0040:00F0), creates FILE to say so (TOVA looks at DOSBox's memory only then: reading it while
; DOSBox starts would slow the start), and waits for the key word FFFFh, which TOVA puts in the
; keyboard buffer once it has found the screen. Before all that it loads a palette no program
; loads (the 16 palette registers and the 256 DAC entries), by which TOVA finds where DOSBox keeps
; the palette. Then it clears the area, sets mode 3 again (a blank screen, the cursor at the top,
; the palette a mode set loads) and stays resident as the way Ctrl-Break reaches the DOS
; program (DOSBox 0.74's BIOS never calls INT 1Bh): at each timer tick it looks at the last byte
; of the intra-application area (0040:00FF), and when TOVA has set it (with the word 0000h and
; the break flag that Ctrl-Break gives put in place), clears it and calls INT 1Bh, as a BIOS does
; for Ctrl-Break.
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

        mov     byte [es:0FFh], 0       ; no Break asked for yet
        mov     ax, 3508h
        int     21h
        mov     [old_timer], bx
        mov     [old_timer + 2], es
        mov     ax, 2508h
        mov     dx, timer
        int     21h
        mov     es, [2Ch]               ; the environment is not needed resident
        mov     ah, 49h
        int     21h
        mov     ax, 3100h
        mov     dx, (resident_end - start + 100h + 15) / 16
        int     21h

; INT 8: the timer's own handler first, then a Break TOVA asked for.
timer:  pushf
        call    far [cs:old_timer]
        push    ax
        push    ds
        mov     ax, 40h
        mov     ds, ax
        cmp     byte [0FFh], 0
        je      .done
        mov     byte [0FFh], 0
        int     1Bh
.done:  pop     ds
        pop     ax
        iret

old_timer:
        dd      0

signature:
        db      "TOVAMARK"
resident_end:
registers:
%assign i 0
%rep 16
        db      (15h + i * 7) & 3Fh
%assign i i + 1
%endrep
        db      0
