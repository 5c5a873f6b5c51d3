# Each folder of ours is one target, and a target exports only its own folder: the build tree
# gets include/<target>/<folder> as a link to the folder, so "bus/serial_bus.h" resolves only
# for targets that link vask_bus.
function(vask_export_folder target scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

function(vask_setup target)
  vask_enable_warnings(${target})
  vask_enable_sanitizers(${target})
  # A section per function, so that a program linked with --gc-sections leaves out (and never
  # maps) the code it does not call.
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
endfunction()

# The sources a target builds on this platform: SOURCES everywhere, POSIX_SOURCES on the
# POSIX systems only, WIN32_SOURCES on Windows only (a seam's two implementations, each in
# files of its own). A target made of POSIX sources alone is left out on Windows whole (and of
# the links of the targets that name it), and listed at the end.
macro(vask_platform_sources name)
  if(NOT WIN32)
    list(APPEND ARG_SOURCES ${ARG_POSIX_SOURCES})
  elseif(ARG_WIN32_SOURCES)
    list(APPEND ARG_SOURCES ${ARG_WIN32_SOURCES})
  endif()
  if(WIN32 AND ARG_POSIX_SOURCES AND NOT ARG_SOURCES)
    set_property(GLOBAL APPEND PROPERTY VASK_LEFT_OUT ${name})
    return()
  else()
    get_property(left_out GLOBAL PROPERTY VASK_LEFT_OUT)
    if(left_out)
      list(REMOVE_ITEM ARG_DEPS ${left_out})
    endif()
  endif()
endmacro()

function(vask_report_left_out)
  get_property(left_out GLOBAL PROPERTY VASK_LEFT_OUT)
  if(left_out)
    list(JOIN left_out " " names)
    message(STATUS "Left out on this platform (POSIX sources only): ${names}")
  endif()
endfunction()

# A library of ours: its sources, its own folder as its public headers, the libraries its
# includes need.
function(vask_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;POSIX_SOURCES;WIN32_SOURCES;DEPS" ${ARGN})
  vask_platform_sources(${name})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    vask_export_folder(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    vask_setup(${name})
  else()
    add_library(${name} INTERFACE)
    vask_export_folder(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# An executable of ours.
function(vask_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  vask_setup(${name})
endfunction()

# A GoogleTest executable registered with CTest; it sees its own test folder's headers.
# COM_DEVICES: under Wine it plays serial devices, on COM ports that tests/windows/com_bridge.py
# maps to pseudo-terminals for the run (and for the listing of its tests). DESKTOP: under Wine
# it opens windows, on an X display of its own (tests/windows/on_desktop.sh).
function(vask_test name)
  cmake_parse_arguments(ARG "COM_DEVICES;DESKTOP" "" "SOURCES;POSIX_SOURCES;WIN32_SOURCES;DEPS;LABELS"
                        ${ARGN})
  vask_platform_sources(${name})
  if(NOT ARG_SOURCES)
    return()  # nothing of it on this platform
  endif()
  add_executable(${name} ${ARG_SOURCES})
  vask_export_folder(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  vask_setup(${name})
  if(WIN32 AND ARG_COM_DEVICES)
    find_program(PYTHON3 python3 HINTS /usr/bin REQUIRED)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${PYTHON3}
                 ${PROJECT_SOURCE_DIR}/tests/windows/com_bridge.py ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  if(WIN32 AND ARG_DESKTOP)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                 ${PROJECT_SOURCE_DIR}/tests/windows/on_desktop.sh ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS "${ARG_LABELS}")
endfunction()
