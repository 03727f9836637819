# Runs lupdate over the sources into a copy of the translation file: the copy must come out
# unchanged (no text added, changed or dropped since the file was last updated) and hold no
# text without its translation.
#   cmake -DLUPDATE=... -DTS_FILE=... -DSOURCES=a;b -DOPTIONS=... -DWORK_DIR=... -P CheckTranslations.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
set(copy ${WORK_DIR}/kabinvox_en.ts)
file(COPY_FILE ${TS_FILE} ${copy})
execute_process(COMMAND ${LUPDATE} ${OPTIONS} ${SOURCES} -ts ${copy}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed:\n${output}")
endif()
file(READ ${TS_FILE} before)
file(READ ${copy} after)
if(NOT before STREQUAL after)
    execute_process(COMMAND diff -u ${TS_FILE} ${copy} OUTPUT_VARIABLE changes)
    message(FATAL_ERROR "The translation file is not up to date with the sources; run "
                        "`cmake --build <build> --target update_translations` and translate:\n${changes}")
endif()
string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"(unfinished|vanished|obsolete)\"" missing "${after}")
if(missing)
    string(REPLACE ";" "\n" missing "${missing}")
    message(FATAL_ERROR "Texts without a finished translation:\n${missing}")
endif()
string(REGEX MATCHALL "<translation>[ \n]*</translation>" empty "${after}")
if(empty)
    message(FATAL_ERROR "Texts with an empty translation")
endif()
message(STATUS "Every source text has its translation")
