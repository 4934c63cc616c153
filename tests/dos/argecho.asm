; ARGECHO.COM: writes ARGS.TXT in the current directory with what DOS handed the program:
;   LEN=<tail length>  TAIL=[<the tail as it is>]  TERM=<hex of the byte after the tail>
;   CWD=<drive and directory>  ENV=<one line per environment string>
;   PROG=<its own path, from the environment block>
; then exits with code 0 (1 when the file cannot be made). Assembled with -DPAUSE_TICKS=n it
; waits n timer ticks (18.2 a second) before it exits; with -DWAIT_KEY it waits for a key.
        cpu     8086
        org     100h

start:  mov     ah, 3Ch                 ; create ARGS.TXT
        xor     cx, cx
        mov     dx, file_name
        int     21h
        jc      failed
        mov     [handle], ax

        mov     si, text_len
        call    puts
        mov     al, [80h]
        call    put_decimal
        call    put_crlf

        mov     si, text_tail
        call    puts
        mov     cl, [80h]
        xor     ch, ch
        mov     dx, 81h
        call    write
        mov     si, text_close
        call    puts
        call    put_crlf

        mov     si, text_term
        call    puts
        mov     bl, [80h]
        xor     bh, bh
        mov     al, [81h + bx]
        call    put_hex
        call    put_crlf

        mov     si, text_cwd
        call    puts
        mov     ah, 19h                 ; current drive, 0 = A
        int     21h
        add     al, 'A'
        mov     [drive_text], al
        mov     si, drive_text
        call    puts
        mov     ah, 47h                 ; current directory of the current drive
        xor     dl, dl
        mov     si, directory
        int     21h
        mov     si, directory
        call    puts
        call    put_crlf

        mov     es, [2Ch]               ; each environment string on an ENV= line
        xor     di, di
        cld
env_next:
        cmp     byte [es:di], 0
        je      env_done
        mov     dx, di
        xor     al, al
        mov     cx, 0FFFFh
        repne   scasb
        mov     cx, di
        sub     cx, dx
        dec     cx
        push    di
        push    dx
        push    cx
        mov     si, text_env
        call    puts
        pop     cx
        pop     dx
        push    ds
        push    es
        pop     ds
        call    write
        pop     ds
        call    put_crlf
        pop     di
        jmp     env_next
env_done:

        mov     si, text_prog
        call    puts
        mov     es, [2Ch]               ; environment: strings, an empty one, a count, the path
        xor     di, di
        cld
next_string:
        cmp     byte [es:di], 0
        je      found_end
        xor     al, al
        mov     cx, 0FFFFh
        repne   scasb
        jmp     next_string
found_end:
        add     di, 3
        mov     dx, di
        xor     al, al
        mov     cx, 0FFFFh
        repne   scasb
        mov     cx, di
        sub     cx, dx
        dec     cx
        push    ds
        push    es
        pop     ds
        call    write
        pop     ds
        push    ds
        pop     es
        call    put_crlf

        mov     ah, 3Eh
        mov     bx, [handle]
        int     21h

%ifdef PAUSE_TICKS
        xor     ah, ah                  ; BIOS tick count in CX:DX
        int     1Ah
        mov     [first_tick], dx
wait_ticks:
        sti
        hlt
        xor     ah, ah
        int     1Ah
        sub     dx, [first_tick]
        cmp     dx, PAUSE_TICKS
        jb      wait_ticks
%endif
%ifdef WAIT_KEY
        xor     ah, ah
        int     16h
%endif
        mov     ax, 4C00h
        int     21h
failed: mov     ax, 4C01h
        int     21h

; Writes CX bytes at DS:DX to the file.
write:  mov     ah, 40h
        mov     bx, [cs:handle]
        int     21h
        ret

; Writes the zero-terminated text at SI.
puts:   mov     dx, si
        xor     cx, cx
.count: lodsb
        or      al, al
        jz      .done
        inc     cx
        jmp     .count
.done:  jmp     write

put_crlf:
        mov     si, crlf
        jmp     puts

; Writes AL in decimal.
put_decimal:
        xor     ah, ah
        mov     bl, 10
        mov     di, number_end
.digit: div     bl
        add     ah, '0'
        dec     di
        mov     [di], ah
        xor     ah, ah
        or      al, al
        jnz     .digit
        mov     si, di
        jmp     puts

; Writes AL as two hex digits.
put_hex:
        mov     ah, al
        mov     cl, 4
        shr     al, cl
        call    .nibble
        mov     [number_end - 2], al
        mov     al, ah
        and     al, 0Fh
        call    .nibble
        mov     [number_end - 1], al
        mov     si, number_end - 2
        jmp     puts
.nibble:
        add     al, '0'
        cmp     al, '9'
        jbe     .ok
        add     al, 'A' - '0' - 10
.ok:    ret

file_name   db  "ARGS.TXT", 0
text_len    db  "LEN=", 0
text_tail   db  "TAIL=[", 0
text_close  db  "]", 0
text_term   db  "TERM=", 0
text_cwd    db  "CWD=", 0
text_env    db  "ENV=", 0
text_prog   db  "PROG=", 0
crlf        db  13, 10, 0
drive_text  db  "?:\", 0
handle      dw  0
first_tick  dw  0
number      db  "   "
number_end  db  0
directory   times 68 db 0
