# cmake -DINPUT=<text file> -DOUTPUT=<source> -DNAME=<identifier> -P embed_lines.cmake
# Writes a C++ source holding the lines of a text file as an array of string
# literals (NAME, with NAME_count entries), so that a test binary carries its
# data with it: the Windows tests run under wine, where a host path may not
# resolve. One literal per line keeps each within the length every compiler
# accepts.
file(READ ${INPUT} text)
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "\"" "\\\"" text "${text}")
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n" "\",\n    \"" text "${text}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
extern const char* const ${NAME}[];
extern const std::size_t ${NAME}_count;
const char* const ${NAME}[] = {
    \"${text}\",
};
const std::size_t ${NAME}_count = sizeof ${NAME} / sizeof ${NAME}[0];
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
