# The layers, held by the build. No library or program has the source tree's root on its include path:
# each gets include roots of its own in the build tree (layers/<target>/), holding links, under their own
# names ("ui/vocabulary.h"), to the headers it may include. A target so finds its own headers and those
# that the targets it links show, and nothing else: including a header of a layer above, or of one it does
# not link, fails to compile ("ui/runner/runner.h: No such file or directory").
#
# kaldorex_layer(<target> [SHOWS <header>...])
#   <target>'s headers are the .h files among its sources and the x.h beside each of its x.cpp; its own
#   sources find them. The targets that link it find them too, unless SHOWS names the only ones they may
#   (paths from the source tree's root); the others then stay the target's own.
#
# kaldorex_check_layers()
#   Called last: fails the configuration when a library or program outside tests/, bench/ and fuzz/ has a
#   folder of the source tree on its include path (as `target_include_directories(... ${PROJECT_SOURCE_DIR})`
#   would put it), or when a library links the runner, `ui`, which only a program's entry may link.

# An include root at `root` holding a link to each of `headers` (absolute paths in the source tree).
function(_kaldorex_include_root root)
  file(REMOVE_RECURSE "${root}")
  foreach(header IN LISTS ARGN)
    file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${header}")
    get_filename_component(folder "${root}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${header}" "${root}/${name}" SYMBOLIC COPY_ON_ERROR)
  endforeach()
  file(MAKE_DIRECTORY "${root}")
endfunction()

function(kaldorex_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SHOWS")
  get_target_property(type ${target} TYPE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(own "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" NORMALIZE)
    cmake_path(GET source EXTENSION LAST_ONLY extension)
    if(extension STREQUAL ".cpp")
      cmake_path(REPLACE_EXTENSION source LAST_ONLY ".h" OUTPUT_VARIABLE source)
      if(NOT EXISTS "${source}")
        continue()
      endif()
    elseif(NOT extension STREQUAL ".h")
      continue()
    endif()
    list(APPEND own "${source}")
  endforeach()

  set(root "${PROJECT_BINARY_DIR}/layers/${target}")
  _kaldorex_include_root("${root}/own" ${own})
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "$<BUILD_INTERFACE:${root}/own>")
  elseif(NOT ARG_SHOWS)
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${root}/own>")
  else()
    list(TRANSFORM ARG_SHOWS PREPEND "${PROJECT_SOURCE_DIR}/")
    _kaldorex_include_root("${root}/shows" ${ARG_SHOWS})
    target_include_directories(${target} PRIVATE "${root}/own" INTERFACE "$<BUILD_INTERFACE:${root}/shows>")
  endif()
endfunction()

# The folders whose targets make up the product, below `folder`: all but tests/, bench/ and fuzz/.
function(_kaldorex_product_folders folder out)
  set(found "")
  get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${subfolder}")
    if(name MATCHES "^(tests|bench|fuzz)(/|$)")
      continue()
    endif()
    _kaldorex_product_folders("${subfolder}" below)
    list(APPEND found "${subfolder}" ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(kaldorex_check_layers)
  _kaldorex_product_folders("${PROJECT_SOURCE_DIR}" folders)
  foreach(folder IN LISTS folders)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(includes ${target} INCLUDE_DIRECTORIES)
      get_target_property(interface_includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(include IN LISTS includes interface_includes)
        # The build tree may lie inside the source tree; the include roots in it are what layers are made of.
        string(REPLACE "${PROJECT_BINARY_DIR}" "" outside_build "${include}")
        string(FIND "${outside_build}" "${PROJECT_SOURCE_DIR}" at)
        if(at GREATER_EQUAL 0)
          message(FATAL_ERROR "${target} has ${include} on its include path, so it sees every layer: "
            "give it kaldorex_layer() (cmake/Layers.cmake) and link what it may see")
        endif()
      endforeach()
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "EXECUTABLE" AND ("ui" IN_LIST links OR "ui" IN_LIST interface_links))
        message(FATAL_ERROR "${target} links ui, the runner, which only a program's entry may link")
      endif()
    endforeach()
  endforeach()
endfunction()
