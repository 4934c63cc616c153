; LINES.COM: switches to a text mode of its own and waits for keys. Assembled with -DROWS=50
; it loads the 8 x 8 font in mode 3 (80 x 50), with -DROWS=43 it selects 350 scan lines first
; (80 x 43), with -DCOLS=40 it sets mode 1 (40 x 25). It writes "TOP" at row 0, column 0 and
; "LAST ROW" at the start of the last row in white on blue (1Fh), "RIGHT" ending in the last
; column of row 1, puts the cursor on the last row at column 9, and writes each key's
; character at row 2, column 0. Esc ends it, back in mode 3.
        cpu     8086
        org     100h

%ifndef ROWS
%define ROWS 25
%endif
%ifndef COLS
%define COLS 80
%endif

start:
%if ROWS == 43
        mov     ax, 1201h               ; 350 scan lines, for the next mode set
        mov     bl, 30h
        int     10h
%endif
%if COLS == 40
        mov     ax, 1
%else
        mov     ax, 3
%endif
        int     10h
%if ROWS != 25
        mov     ax, 1112h               ; the 8 x 8 font: 43 or 50 rows
        xor     bl, bl
        int     10h
%endif
        mov     ax, 0B800h
        mov     es, ax
        cld
        mov     si, top
        xor     di, di
        call    draw
        mov     si, right
        mov     di, (COLS + COLS - 5) * 2
        call    draw
        mov     si, last
        mov     di, (ROWS - 1) * COLS * 2
        call    draw
        mov     ah, 2
        xor     bh, bh
        mov     dh, ROWS - 1
        mov     dl, 9
        int     10h

next:   xor     ah, ah
        int     16h
        cmp     al, 27
        je      done
        mov     ah, 1Fh
        mov     [es:2 * COLS * 2], ax
        jmp     next

done:   mov     ax, 3
        int     10h
        mov     ax, 4C00h
        int     21h

draw:   lodsb
        test    al, al
        jz      .end
        mov     ah, 1Fh
        stosw
        jmp     draw
.end:   ret

top:    db      "TOP", 0
right:  db      "RIGHT", 0
last:   db      "LAST ROW", 0
