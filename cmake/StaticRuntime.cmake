# The dashboard's runtime linkage: kaldorex_static_runtime(<target>).
#
# The dashboard stays open all day: on Linux, linking in the few parts of the C++ runtime it uses keeps
# about 1 MiB less resident than mapping the whole shared libstdc++ and libgcc_s. The sanitizers bring
# runtimes of their own, so their builds link as usual.
function(kaldorex_static_runtime target)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT KALDOREX_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
