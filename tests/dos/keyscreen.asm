; KEYSCREEN.COM: draws a known text screen, then shows and records each key the BIOS gives it.
; The screen (mode 3, 80 x 25): "TOVA KEY SCREEN" at row 0, column 0 in yellow on blue (1Eh);
; "RED ON GREY" at row 2, column 10 in red on light grey (74h); a double frame corner and line
; (C9h CDh CDh BBh) at row 5, column 20 in bright white (0Fh); "*" in the last cell (row 24,
; column 79) in bright green (0Ah); "BLINK" at row 7, column 0 in blinking white on red (CFh);
; the cursor at row 10, column 40. Rows and columns count from 0.
; Then, for each key from INT 16h AH=10h: row 12 shows "KEY ss cc ff" (scan code, character and
; the shift flags of INT 16h AH=02h, in hex) and KEYS.TXT in the current directory gets the same
; "ss cc ff" line (the file is opened and closed for each key, so that it can be read meanwhile).
; Esc is recorded and ends the program with exit code 0. Assembled with -DONE_CELL it only
; writes each key's character at row 13, column 0 (in grey on black): one cell a key, for the
; benchmark.
        cpu     8086
        org     100h

start:  mov     ax, 3
        int     10h
        mov     ax, 0B800h
        mov     es, ax
        cld

        mov     si, title
        mov     di, 0
        mov     ah, 1Eh
        call    draw
        mov     si, red
        mov     di, (2 * 80 + 10) * 2
        mov     ah, 74h
        call    draw
        mov     si, frame
        mov     di, (5 * 80 + 20) * 2
        mov     ah, 0Fh
        call    draw
        mov     si, star
        mov     di, (24 * 80 + 79) * 2
        mov     ah, 0Ah
        call    draw
        mov     si, blink
        mov     di, (7 * 80) * 2
        mov     ah, 0CFh
        call    draw

        mov     ah, 2                   ; the cursor to row 10, column 40
        xor     bh, bh
        mov     dx, 0A28h
        int     10h

        mov     ah, 3Ch                 ; KEYS.TXT, empty
        xor     cx, cx
        mov     dx, file_name
        int     21h
        jc      next
        mov     bx, ax
        mov     ah, 3Eh
        int     21h

next:   mov     ah, 10h
        int     16h
        mov     [key], ax
%ifdef ONE_CELL
        mov     ah, 07h
        mov     [es:(13 * 80) * 2], ax
        jmp     done
%endif
        mov     ah, 2
        int     16h
        mov     [flags], al

        mov     di, line
        mov     al, [key + 1]
        call    hex
        inc     di
        mov     al, [key]
        call    hex
        inc     di
        mov     al, [flags]
        call    hex

        mov     si, shown
        mov     di, (12 * 80) * 2
        mov     ah, 07h
        call    draw

        mov     ax, 3D01h               ; KEYS.TXT for writing, at its end
        mov     dx, file_name
        int     21h
        jc      done
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     ah, 40h
        mov     cx, line_end - line
        mov     dx, line
        int     21h
        mov     ah, 3Eh
        int     21h

done:   cmp     word [key], 011Bh
        jne     next
        mov     ax, 4C00h
        int     21h

; Writes the zero-ended text at SI to ES:DI in attribute AH.
draw:   lodsb
        test    al, al
        jz      .end
        stosw
        jmp     draw
.end:   ret

; Writes AL as two hex digits at DS:DI.
hex:    push    ax
        mov     cl, 4
        shr     al, cl
        call    .digit
        pop     ax
        and     al, 0Fh
.digit: add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   mov     [di], al
        inc     di
        ret

title:  db      "TOVA KEY SCREEN", 0
red:    db      "RED ON GREY", 0
frame:  db      0C9h, 0CDh, 0CDh, 0BBh, 0
star:   db      "*", 0
blink:  db      "BLINK", 0
file_name:
        db      "KEYS.TXT", 0
key:    dw      0
flags:  db      0
shown:  db      "KEY "
line:   db      "ss cc ff", 13, 10
line_end:
        db      0
