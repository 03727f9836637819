# Runs a benchmark program in its short mode (cmake -DPROGRAM=path -P RunShort.cmake): passes
# when it ends with status 0 and has printed at least one row of the summary table with a
# figure in it. What the figures say is not looked at.
execute_process(COMMAND ${PROGRAM} --short
    RESULT_VARIABLE status OUTPUT_VARIABLE rows ERROR_VARIABLE log)
message("${log}${rows}")
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${PROGRAM} --short ended with ${status}")
endif()
# | measure | figure | reference | goal | met |
if(NOT rows MATCHES "(^|\n)\\| [^|\n]+ \\| [^|\n]*[0-9][^|\n]* \\|[^\n]*\\|[^\n]*\\|[^\n]*\\|")
    message(FATAL_ERROR "${PROGRAM} --short printed no row with a figure")
endif()
