; COLOURS.COM: turns blinking off (attribute bit 7 brightens the background) and writes a row of
; the 16 backgrounds, "0" to "F" in black on each, at row 0 from column 0, two cells each, and a
; brown on grey "B" at row 1, column 0; then waits for a key and ends.
        cpu     8086
        org     100h

start:  mov     ax, 1003h
        xor     bl, bl
        int     10h
        mov     ax, 0B800h
        mov     es, ax
        xor     di, di
        xor     bx, bx
        cld
.cell:  mov     al, [digits + bx]
        mov     ah, bl
        mov     cl, 4
        shl     ah, cl
        stosw
        mov     al, ' '
        stosw
        inc     bx
        cmp     bx, 16
        jb      .cell
        mov     di, 160
        mov     ax, 7642h               ; brown "B" on light grey
        stosw
        xor     ah, ah
        int     16h
        mov     ax, 4C00h
        int     21h

digits: db      "0123456789ABCDEF"
