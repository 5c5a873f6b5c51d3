# Debian has no mingw builds of the header-only libraries, and their Linux configurations name
# /usr/include, whose C library headers would shadow mingw's. So each library's own header
# folder is linked into a prefix in the build tree that holds nothing else, and its target
# (named as upstream names it) points there.
function(vask_header_only target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEFINES;DEPS" ${ARGN})
  if(TARGET ${target})
    return()
  endif()
  set(prefix ${CMAKE_BINARY_DIR}/header-only)
  file(MAKE_DIRECTORY ${prefix})
  foreach(folder ${ARG_FOLDERS})
    if(NOT EXISTS /usr/include/${folder})
      message(FATAL_ERROR "${target}: /usr/include/${folder} is missing (scripts/install-deps.sh)")
    endif()
    if(NOT EXISTS ${prefix}/${folder})
      file(CREATE_LINK /usr/include/${folder} ${prefix}/${folder} SYMBOLIC)
    endif()
  endforeach()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${ARG_DEPS}")
endfunction()
