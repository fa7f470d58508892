# Warnings for the project's own targets: kaldorex_warnings(<target>).
option(KALDOREX_WERROR "Treat warnings as errors" OFF)

function(kaldorex_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(KALDOREX_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
