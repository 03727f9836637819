# Writes the window's English translations of the texts the lower layers mark for people (the
# modes, the port errors) as a C++ table, so that kabinvox-ctl speaks them without Qt and the
# translation file stays their one home.
#   cmake -DTS_FILE=kabinvox_en.ts -DOUTPUT=EnglishTexts.inc -P EnglishTexts.cmake
file(READ ${TS_FILE} ts)
# A list's items are split at semicolons, and square brackets hold them together: each stands in
# for itself until each text is out.
string(REPLACE ";" "@SEMICOLON@" ts "${ts}")
string(REPLACE "[" "@OPENBRACKET@" ts "${ts}")
string(REPLACE "]" "@CLOSEBRACKET@" ts "${ts}")
string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation>[^<]*</translation>" pairs "${ts}")
set(table "// Made from ${TS_FILE}; do not edit.\n")
foreach(pair IN LISTS pairs)
    string(REGEX REPLACE "^<source>([^<]*)</source>.*$" "\\1" source "${pair}")
    string(REGEX REPLACE "^.*<translation>([^<]*)</translation>$" "\\1" english "${pair}")
    foreach(text source english)
        string(REPLACE "@SEMICOLON@" ";" ${text} "${${text}}")
        string(REPLACE "@OPENBRACKET@" "[" ${text} "${${text}}")
        string(REPLACE "@CLOSEBRACKET@" "]" ${text} "${${text}}")
        string(REPLACE "&lt;" "<" ${text} "${${text}}")
        string(REPLACE "&gt;" ">" ${text} "${${text}}")
        string(REPLACE "&quot;" "\"" ${text} "${${text}}")
        string(REPLACE "&apos;" "'" ${text} "${${text}}")
        string(REPLACE "&amp;" "&" ${text} "${${text}}")
        string(REPLACE "\\" "\\\\" ${text} "${${text}}")
        string(REPLACE "\"" "\\\"" ${text} "${${text}}")
    endforeach()
    string(APPEND table "{\"${source}\", \"${english}\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new "${table}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
