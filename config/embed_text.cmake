# cmake -DINPUT=file -DOUTPUT=header -DNAME=identifier -P embed_text.cmake
# Writes a header holding the file's bytes as `inline constexpr char NAME[]`
# (no terminating NUL: its size is the file's).
file(READ ${INPUT} hex HEX)
get_filename_component(source ${INPUT} NAME)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
set(text "// Generated from ${source}; do not edit.\n#pragma once\n\ninline constexpr char ${NAME}[] = {\n  ${bytes}\n};\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT "${previous}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
