# Warnings for every target of ours, from one place. VASK_WERROR (on in CI) makes them errors.
option(VASK_WERROR "Treat warnings as errors" OFF)
function(vask_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(VASK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
