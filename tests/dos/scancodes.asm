; SCANCODE.COM: hooks the keyboard interrupt (INT 9), reads each byte the keyboard controller
; gives on port 60h and passes it on to the BIOS's handler. The main loop shows "INT 9 SCAN
; CODES" on row 0 and the last byte on row 2, appends every byte as two hex digits and a space
; to SCANS.TXT in the current directory (opened and closed for each batch, so that it can be
; read meanwhile) and empties the BIOS keyboard buffer. The make code of Esc (01h) ends it, with
; the vector put back and exit code 0.
        cpu     8086
        org     100h

start:  mov     ax, 3
        int     10h
        mov     ax, 0B800h
        mov     es, ax
        cld
        mov     si, title
        xor     di, di
        mov     ah, 1Fh
show:   lodsb
        test    al, al
        jz      hook
        stosw
        jmp     show

hook:   mov     ax, 3509h
        int     21h
        mov     [old_off], bx
        mov     [old_seg], es
        mov     ax, 2509h
        mov     dx, handler
        int     21h

        mov     ah, 3Ch                 ; SCANS.TXT, empty
        xor     cx, cx
        mov     dx, file_name
        int     21h
        jc      main
        mov     bx, ax
        mov     ah, 3Eh
        int     21h

main:   mov     ah, 1                   ; the BIOS's copy of the keys goes
        int     16h
        jz      .empty
        xor     ah, ah
        int     16h
        jmp     main
.empty: mov     si, [tail]
        cmp     si, [head]
        jne     drain
        hlt
        jmp     main

; Takes the bytes the handler kept into the line and writes them out.
drain:  mov     di, line
        xor     cx, cx
.next:  mov     si, [tail]
        cmp     si, [head]
        je      .write
        mov     al, [ring + si]
        inc     si
        and     si, 0FFh
        mov     [tail], si
        mov     [last], al
        push    ax
        call    hex
        mov     byte [di], ' '
        inc     di
        add     cx, 3
        pop     ax
        cmp     al, 1
        jne     .keep
        mov     byte [done], 1
.keep:  cmp     cx, 240
        jb      .next
.write: push    cx
        mov     ax, 0B800h
        mov     es, ax
        mov     di, 2 * 80 * 2
        mov     al, [last]
        mov     bx, di
        push    di
        mov     di, shown
        call    hex
        pop     di
        mov     al, [shown]
        mov     ah, 07h
        stosw
        mov     al, [shown + 1]
        stosw
        pop     cx
        mov     ax, 3D01h               ; SCANS.TXT for writing, at its end
        mov     dx, file_name
        int     21h
        jc      .check
        mov     bx, ax
        push    cx
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        pop     cx
        mov     ah, 40h
        mov     dx, line
        int     21h
        mov     ah, 3Eh
        int     21h
.check: cmp     byte [done], 0
        je      main
        push    ds
        mov     ax, 2509h
        mov     dx, [old_off]
        mov     ds, [old_seg]
        int     21h
        pop     ds
        mov     ax, 4C00h
        int     21h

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

handler:
        push    ax
        push    bx
        push    ds
        push    cs
        pop     ds
        in      al, 60h
        mov     bx, [head]
        mov     [ring + bx], al
        inc     bx
        and     bx, 0FFh
        mov     [head], bx
        pop     ds
        pop     bx
        pop     ax
        jmp     far [cs:old_off]

title:  db      "INT 9 SCAN CODES", 0
file_name:
        db      "SCANS.TXT", 0
old_off dw      0
old_seg dw      0
head    dw      0
tail    dw      0
last    db      0
done    db      0
shown   db      "00"
line    times 256 db 0
ring    times 256 db 0
