# Writes a C++ header that holds the bytes of INPUT as the array NAME:
#   cmake -DINPUT=file -DOUTPUT=header.h -DNAME=kName -P embed_binary.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
     "// Generated from ${INPUT} by tools/embed_binary.cmake.\n#pragma once\n\n"
     "inline constexpr unsigned char ${NAME}[] = {${bytes}};\n")
