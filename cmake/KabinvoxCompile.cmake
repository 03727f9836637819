# Warnings on every target of ours, as errors unless turned off; sanitizers for the whole build
# when asked.
option(KABINVOX_WARNINGS_AS_ERRORS
       "Fail the build on a warning: on for development, CI and the test command; a packager on a newer compiler may turn it off"
       ON)
if(KABINVOX_SANITIZE)
    add_compile_options(-fsanitize=${KABINVOX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KABINVOX_SANITIZE})
endif()

function(kabinvox_target target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wnon-virtual-dtor)
    if(KABINVOX_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # g++ 12 warns of overlapping copies inside std::string's own concatenation at -O2 and up
    # (GCC bug 105651), which no code of ours can avoid.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# Without Qt, every Windows program is linked fully static, winpthread included, so it runs
# without any of the toolchain's DLLs beside it. With Qt, whose DLLs need the toolchain's
# runtime DLLs anyway, programs share those.
if(WIN32 AND NOT KABINVOX_BUILD_UI)
    add_link_options(-static -static-libgcc -static-libstdc++)
endif()
