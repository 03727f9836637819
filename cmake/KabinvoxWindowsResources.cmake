# The resources of a Windows program: its manifest, which the system reads before the first
# window (per-monitor DPI awareness from the start, Windows 10 and 11 as its systems), and a
# version resource in Russian and English whose numbers are the project's ("2.06" is
# FILEVERSION 2,6,0,0 and the text "2.06"). ICON names an .ico for the program's icon.
function(kabinvox_windows_resources target description_en description_ru)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "ICON" "")
    set(kabinvox_rc_name ${target})
    set(kabinvox_rc_description_en ${description_en})
    set(kabinvox_rc_description_ru ${description_ru})
    set(kabinvox_rc_icon "")
    if(arg_ICON)
        # The name Qt's Windows platform looks for to give every window of the program its icon.
        set(kabinvox_rc_icon "IDI_ICON1 ICON \"${arg_ICON}\"")
    endif()
    math(EXPR kabinvox_version_minor "${PROJECT_VERSION_MINOR} + 0")  # "06" is no octal number
    set(kabinvox_manifest ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${kabinvox_manifest};${arg_ICON}")
    target_sources(${target} PRIVATE ${rc})
endfunction()
