; PICTnn.COM: switches to graphics mode MODE (nasm -DMODE=...) and draws a known picture, the
; same formula in every family of modes (W x H pixels):
; - CGA, four colours (04h, 05h): colour x * 4 / W above H / 2, 3 - x * 4 / W below;
; - CGA, two colours (06h): (x * 4 / W) & 1 above, its opposite below;
; - 16 colours in planes (0Dh, 0Eh, 10h, 12h): x * 8 / W above, 8 + x * 8 / W below;
; - 256 colours (13h): (y * 16 / 200) * 16 + x / 20.
; With -DPALETTE it then sets DAC entry 4 to magenta (3Fh, 0, 3Fh), as BASIC's PALETTE does.
; Each key but Esc sets pixel (0, 0) to the next colour through the BIOS; Esc ends it, back in
; mode 3. With -DSPRITE (mode 13h) a 16 x 16 square of colour 14 crosses a blue screen, one
; pixel every other vertical retrace (35 times a second), until Esc; meanwhile each other key's
; character is written to KEY.TXT in the current directory as soon as it is read.
        cpu     8086
        org     100h

%ifndef MODE
%define MODE 13h
%endif
%if MODE == 04h || MODE == 05h || MODE == 06h
%define CGA 1
%define WIDTH_BYTES 80
%elif MODE == 13h
%define VGA256 1
%else
%define PLANAR 1
%if MODE == 0Dh
%define WIDTH_BYTES 40
%else
%define WIDTH_BYTES 80
%endif
%if MODE == 0Dh || MODE == 0Eh
%define HEIGHT 200
%elif MODE == 10h
%define HEIGHT 350
%else
%define HEIGHT 480
%endif
%endif

start:  mov     ax, MODE
        int     10h
        cld
%ifdef SPRITE
        jmp     sprite
%endif
%ifdef CGA
        mov     ax, 0B800h
        mov     es, ax
        xor     di, di                  ; even rows, then odd rows, 100 each
        call    bank
        mov     di, 2000h
        call    bank
%endif
%ifdef PLANAR
        mov     ax, 0A000h
        mov     es, ax
        xor     bx, bx                  ; the bar: 0-7
.bar:   mov     dx, 3C4h                ; the planes of colour BL above the middle
        mov     al, 2
        mov     ah, bl
        out     dx, ax
        mov     ax, WIDTH_BYTES / 8
        mul     bx
        mov     di, ax
        mov     cx, HEIGHT / 2
        call    column
        mov     dx, 3C4h                ; colour 8 + BL below it
        mov     al, 2
        mov     ah, bl
        or      ah, 8
        out     dx, ax
        mov     cx, HEIGHT / 2
        call    column
        inc     bx
        cmp     bx, 8
        jb      .bar
        mov     dx, 3C4h
        mov     ax, 0F02h
        out     dx, ax
%endif
%ifdef VGA256
        mov     ax, 0A000h
        mov     es, ax
        xor     di, di
        xor     dx, dx                  ; y
.row:   mov     ax, dx                  ; (y * 16 / 200) * 16
        mov     cl, 4
        shl     ax, cl
        mov     bl, 200
        div     bl
        mov     ah, al
        shl     ah, cl
        mov     al, ah
        mov     cx, 16
.block: push    cx
        mov     cx, 20
        rep     stosb
        pop     cx
        inc     al
        loop    .block
        inc     dx
        cmp     dx, 200
        jb      .row
%endif
%ifdef PALETTE
        mov     dx, 3C8h
        mov     al, 4
        out     dx, al
        inc     dx
        mov     al, 3Fh
        out     dx, al
        xor     al, al
        out     dx, al
        mov     al, 3Fh
        out     dx, al
%endif

next:   xor     ah, ah
        int     16h
        cmp     al, 27
        je      done
        inc     byte [pixel]
        mov     ah, 0Ch
        mov     al, [pixel]
        xor     bh, bh
        xor     cx, cx
        xor     dx, dx
        int     10h
        jmp     next

done:   mov     ax, 3
        int     10h
        mov     ax, 4C00h
        int     21h

%ifdef CGA
; One bank of 100 rows from ES:DI: 50 rows of the upper half, 50 of the lower.
bank:   mov     bp, 50
.up:    mov     si, upper
        call    line
        dec     bp
        jnz     .up
        mov     bp, 50
.down:  mov     si, lower
        call    line
        dec     bp
        jnz     .down
        ret
; A row of 80 bytes from the four quarter bytes at SI.
line:   mov     dx, 4
.quarter:
        lodsb
        mov     cx, 20
        rep     stosb
        dec     dx
        jnz     .quarter
        ret
%if MODE == 06h
upper:  db      00h, 0FFh, 00h, 0FFh
lower:  db      0FFh, 00h, 0FFh, 00h
%else
upper:  db      00h, 55h, 0AAh, 0FFh
lower:  db      0FFh, 0AAh, 55h, 00h
%endif
%endif

%ifdef PLANAR
; CX rows of one bar's bytes from ES:DI in the planes enabled; DI ends below them.
column: push    cx
        mov     cx, WIDTH_BYTES / 8
        mov     al, 0FFh
        rep     stosb
        add     di, WIDTH_BYTES - WIDTH_BYTES / 8
        pop     cx
        loop    column
        ret
%endif

%ifdef SPRITE
sprite: mov     ax, 0A000h
        mov     es, ax
        xor     di, di
        mov     cx, 32000
        mov     ax, 0101h
        rep     stosw
        xor     bx, bx                  ; the square's left edge
.frame: mov     al, 14
        call    square
        call    retrace
        call    retrace
        mov     al, 1
        call    square
        inc     bx
        cmp     bx, 304
        jb      .frame
        xor     bx, bx
        jmp     .frame
; The 16 x 16 square at (BX, 92) in colour AL.
square: mov     di, 92 * 320
        add     di, bx
        mov     dx, 16
.row:   mov     cx, 16
        rep     stosb
        add     di, 320 - 16
        dec     dx
        jnz     .row
        ret
; Waits for the start of the next vertical retrace, taking keys meanwhile.
retrace:
        mov     dx, 3DAh
.in:    call    poll
        in      al, dx
        test    al, 8
        jnz     .in
.out:   call    poll
        in      al, dx
        test    al, 8
        jz      .out
        ret
; A key waiting: Esc ends the program, another is written to KEY.TXT.
poll:   push    ax
        push    bx
        push    cx
        push    dx
        mov     ah, 1
        int     16h
        jz      .none
        xor     ah, ah
        int     16h
        cmp     al, 27
        je      done
        mov     [key], al
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, key_file
        int     21h
        jc      .none
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 1
        mov     dx, key
        int     21h
        mov     ah, 3Eh
        int     21h
.none:  pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret
key_file:
        db      "KEY.TXT", 0
key:    db      0
%endif

pixel:  db      0
