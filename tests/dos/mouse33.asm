; MOUSE33.COM: reads the mouse through its driver (INT 33h) and records every change. Row 0
; shows "TOVA MOUSE" (or "TOVA NO MOUSE DRIVER" when the driver is missing); on each change of
; the buttons or the position that function 3 gives, row 1 shows "bb xxxx yyyy" (buttons, x and
; y in hex, grey on black) and MOUSE.TXT in the current directory gets the same line (opened
; and closed for each change, so that it can be read meanwhile). Esc ends it with exit code 0.
; Assembled with -DMODE=n it runs in video mode n instead of 3; row 0 and 1 are then not shown.
        cpu     8086
        org     100h

%ifndef MODE
%define MODE 3
%endif

start:  mov     ax, MODE
        int     10h
        mov     ax, 0B800h
        mov     es, ax
        cld
        xor     ax, ax                  ; the driver, reset
        int     33h
        mov     si, title
        cmp     ax, 0FFFFh
        je      .shown
        mov     si, no_driver
.shown: call    draw

        mov     ah, 3Ch                 ; MOUSE.TXT, empty
        xor     cx, cx
        mov     dx, file_name
        int     21h
        jc      poll
        mov     bx, ax
        mov     ah, 3Eh
        int     21h

poll:   mov     ah, 1
        int     16h
        jz      .mouse
        xor     ah, ah
        int     16h
        cmp     ax, 011Bh
        jne     .mouse
        mov     ax, 4C00h
        int     21h
.mouse: mov     ax, 3
        int     33h
        cmp     bx, [buttons]
        jne     changed
        cmp     cx, [x]
        jne     changed
        cmp     dx, [y]
        je      poll

changed:
        mov     [buttons], bx
        mov     [x], cx
        mov     [y], dx
        mov     di, line
        mov     al, bl
        call    hex
        inc     di
        mov     al, ch
        call    hex
        mov     al, cl
        call    hex
        inc     di
        mov     al, [y + 1]
        call    hex
        mov     al, [y]
        call    hex
%if MODE == 3
        mov     si, line
        mov     di, 80 * 2
        mov     ah, 07h
.row:   lodsb
        cmp     al, 13
        je      .write
        stosw
        jmp     .row
%endif
.write: mov     ax, 3D01h               ; MOUSE.TXT for writing, at its end
        mov     dx, file_name
        int     21h
        jc      poll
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
        jmp     poll

; Writes the zero-ended text at SI on row 0 in white on blue (text mode only).
draw:
%if MODE == 3
        xor     di, di
        mov     ah, 1Fh
.next:  lodsb
        test    al, al
        jz      .end
        stosw
        jmp     .next
%endif
.end:   ret

; Writes AL as two hex digits at DS:DI.
hex:    push    ax
        push    cx
        mov     cl, 4
        shr     al, cl
        call    .digit
        pop     cx
        pop     ax
        and     al, 0Fh
.digit: add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   mov     [di], al
        inc     di
        ret

title:  db      "TOVA MOUSE", 0
no_driver:
        db      "TOVA NO MOUSE DRIVER", 0
file_name:
        db      "MOUSE.TXT", 0
buttons: dw     0FFFFh
x:      dw      0FFFFh
y:      dw      0FFFFh
line:   db      "bb xxxx yyyy", 13, 10
line_end:
