; KEYLOG.COM: reads keys through the BIOS (INT 16h AH=10h) as fast as it can and keeps them in
; memory. Row 0 shows "TOVA KEY LOG"; row 1 the number of keys read, five decimal digits at
; column 0, and the last key's character at column 10 (grey on black). Esc is not kept: it writes
; the keys read, each as its word (character, then scan code) to KEYLOG.BIN in the current
; directory and ends with exit code 0. At most 8,000 keys are kept.
        cpu     8086
        org     100h

MAX_KEYS equ 8000

start:  mov     ax, 3
        int     10h
        mov     ax, 0B800h
        mov     es, ax
        cld
        mov     si, title
        xor     di, di
        mov     ah, 1Fh
.title: lodsb
        test    al, al
        jz      show
        stosw
        jmp     .title

show:   mov     ax, [count]             ; the count as five digits at row 1
        mov     di, (80 + 4) * 2
        mov     bx, 10
        mov     cx, 5
.digit: xor     dx, dx
        div     bx
        add     dl, '0'
        mov     dh, 07h
        mov     [es:di], dx
        sub     di, 2
        loop    .digit

next:   mov     ah, 10h
        int     16h
        cmp     ax, 011Bh
        je      finish
        mov     byte [es:(80 + 10) * 2], al
        mov     byte [es:(80 + 10) * 2 + 1], 07h
        mov     bx, [count]
        cmp     bx, MAX_KEYS
        jae     show
        shl     bx, 1
        mov     [keys + bx], ax
        inc     word [count]
        jmp     show

finish: mov     ah, 3Ch
        xor     cx, cx
        mov     dx, file_name
        int     21h
        jc      .end
        mov     bx, ax
        mov     ah, 40h
        mov     cx, [count]
        shl     cx, 1
        mov     dx, keys
        int     21h
        mov     ah, 3Eh
        int     21h
.end:   mov     ax, 4C00h
        int     21h

title:  db      "TOVA KEY LOG", 0
file_name:
        db      "KEYLOG.BIN", 0
count:  dw      0
keys:
