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
    bin/kabinvox-sim
    bin/kabinvox-ctl
    share/applications/kabinvox.desktop
    share/icons/hicolor/scalable/apps/kabinvox.svg
    share/doc/kabinvox/copyright
    share/doc/kabinvox/changelog.gz
    share/bash-completion/completions/kabinvox-ctl)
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
# Every program has its manual page, compressed.
file(GLOB programs RELATIVE ${PREFIX}/bin ${PREFIX}/bin/*)
foreach(program IN LISTS programs)
    if(NOT EXISTS ${PREFIX}/share/man/man1/${program}.1.gz)
        message(FATAL_ERROR "${program} has no manual page in share/man/man1")
    endif()
endforeach()

file(GLOB metainfo ${PREFIX}/share/metainfo/*.metainfo.xml)
list(LENGTH metainfo metainfo_files)
if(NOT metainfo_files EQUAL 1)
    message(FATAL_ERROR "share/metainfo holds ${metainfo_files} metainfo files, not one")
endif()
file(READ ${metainfo} component)
if(NOT component MATCHES "<launchable type=\"desktop-id\">kabinvox.desktop</launchable>")
    message(FATAL_ERROR "the metainfo does not launch kabinvox.desktop")
endif()
message(STATUS "install tree complete: ${PREFIX}")
