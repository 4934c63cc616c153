; GRAPHICS.COM: switches to the 320 x 200 256-colour mode (13h) and draws rectangles in the
; default palette's first colours on black: red (4) over x 0-159, y 0-99; blue (1) over x 160-319,
; y 100-199; yellow (14) over x 80-239, y 60-139, drawn last. Each key but Esc is drawn as a
; white (15) bar over x 0-31, y 190-199; Esc ends it, back in mode 3.
        cpu     8086
        org     100h

start:  mov     ax, 13h
        int     10h
        mov     ax, 0A000h
        mov     es, ax
        cld
        mov     al, 4
        mov     bx, 0
        mov     dx, 0
        mov     si, 160
        mov     bp, 100
        call    rect
        mov     al, 1
        mov     bx, 160
        mov     dx, 100
        mov     si, 160
        mov     bp, 100
        call    rect
        mov     al, 14
        mov     bx, 80
        mov     dx, 60
        mov     si, 160
        mov     bp, 80
        call    rect

next:   xor     ah, ah
        int     16h
        cmp     al, 27
        je      done
        mov     al, 15
        mov     bx, 0
        mov     dx, 190
        mov     si, 32
        mov     bp, 10
        call    rect
        jmp     next

done:   mov     ax, 3
        int     10h
        mov     ax, 4C00h
        int     21h

; Fills SI x BP pixels from (BX, DX) in colour AL.
rect:   push    ax
        mov     ax, 320
        mul     dx
        add     ax, bx
        mov     di, ax
        pop     ax
.row:   push    di
        mov     cx, si
        rep     stosb
        pop     di
        add     di, 320
        dec     bp
        jnz     .row
        ret
