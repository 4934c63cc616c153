; EXITCODE.COM: "EXITCODE n" exits with code n (0 to 255).
        cpu     8086
        org     100h

        mov     si, 81h
        xor     bl, bl
skip:   lodsb
        cmp     al, ' '
        je      skip
digit:  sub     al, '0'
        cmp     al, 9
        ja      done
        mov     cl, al
        mov     al, 10
        mul     bl
        add     al, cl
        mov     bl, al
        lodsb
        jmp     digit
done:   mov     al, bl
        mov     ah, 4Ch
        int     21h
