# The Windows panel: the icon, the manifest and the version as resources of kabinvox.exe, no
# console window, and one folder that runs on a Windows machine with nothing else installed: the Qt DLLs, the
# platform plugins (offscreen for headless runs), the style and the toolchain's runtime DLLs.

find_program(ICOTOOL icotool REQUIRED)
set(kabinvox_ico ${CMAKE_CURRENT_BINARY_DIR}/kabinvox.ico)
set(kabinvox_ico_pngs)
foreach(size 16 24 32 48 64 256)
    list(APPEND kabinvox_ico_pngs ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/kabinvox.png)
endforeach()
add_custom_command(OUTPUT ${kabinvox_ico}
    COMMAND ${ICOTOOL} -c -o ${kabinvox_ico} ${kabinvox_ico_pngs}
    DEPENDS ${kabinvox_ico_pngs} VERBATIM)
set(KABINVOX_ICO ${kabinvox_ico} PARENT_SCOPE)

kabinvox_windows_resources(kabinvox "Kabinvox 205 control and diagnostics panel"
                           "Панель управления и диагностики Kabinvox 205" ICON ${kabinvox_ico})
set_target_properties(kabinvox PROPERTIES WIN32_EXECUTABLE ON)

# The runtime DLLs of the posix-threads toolchain, where its compiler finds them.
set(kabinvox_runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "The toolchain's ${dll} is missing")
    endif()
    list(APPEND kabinvox_runtime_dlls ${path})
endforeach()
set(KABINVOX_RUNTIME_DLLS ${kabinvox_runtime_dlls} PARENT_SCOPE)

install(TARGETS kabinvox RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
              ${kabinvox_runtime_dlls} DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
              $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
# The example settings for Notepad, with CR LF: Russian, and English beside it, which an English
# installer puts in its place.
foreach(example kabinvox.example.ini kabinvox.example.en.ini)
    configure_file(resources/${example} ${CMAKE_CURRENT_BINARY_DIR}/${example} @ONLY
                   NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${example} DESTINATION .)
endforeach()
# Qt's own Russian texts, which the panel looks for beside itself.
install(FILES ${KABINVOX_QTBASE_RU} DESTINATION .)
configure_file(${KABINVOX_QTBASE_RU} ${CMAKE_CURRENT_BINARY_DIR}/qtbase_ru.qm COPYONLY)
# The terms of what the folder holds, the panel's own as LICENSE.txt.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt
              ${PROJECT_SOURCE_DIR}/packaging/windows/LGPL-3.txt
              ${PROJECT_SOURCE_DIR}/packaging/windows/GPL-3.txt
              ${PROJECT_SOURCE_DIR}/packaging/windows/GCC-RUNTIME-EXCEPTION.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
# The DLLs are installed as files, which an install with stripping leaves as they are.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
        foreach(dll IN LISTS dlls)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\")
        endforeach()
    endif()")
