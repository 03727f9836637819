# Warnings as errors on every target of ours; sanitizers for the whole build when asked.
if(KABINVOX_SANITIZE)
    add_compile_options(-fsanitize=${KABINVOX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KABINVOX_SANITIZE})
endif()

function(kabinvox_target target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wnon-virtual-dtor -Werror)
endfunction()
