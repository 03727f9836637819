# Installs the build into a fresh prefix and checks that it holds what a desktop needs.
# Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

set(expected
    bin/kabinvox
    share/applications/kabinvox.desktop
    share/icons/hicolor/scalable/apps/kabinvox.svg)
foreach(size 16 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/kabinvox.png)
endforeach()
foreach(file IN LISTS expected)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "the install tree lacks ${file}")
    endif()
endforeach()

file(READ ${PREFIX}/share/applications/kabinvox.desktop desktop)
foreach(entry "Exec=kabinvox" "Icon=kabinvox" "Type=Application")
    string(FIND "${desktop}" "${entry}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the desktop entry lacks ${entry}")
    endif()
endforeach()
message(STATUS "install tree complete: ${PREFIX}")
