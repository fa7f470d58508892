# KALDOREX_SANITIZE=address,undefined or thread: applied to every target of this project.
set(KALDOREX_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")

if(KALDOREX_SANITIZE AND PROJECT_IS_TOP_LEVEL)
  add_compile_options(-fsanitize=${KALDOREX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KALDOREX_SANITIZE})
endif()
