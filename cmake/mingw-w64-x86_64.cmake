# Cross build for Windows x86-64 with Debian's mingw-w64, the tests run under Wine.
# Only the -posix compilers have std::thread and std::mutex (winpthreads beneath them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# Headers and libraries from mingw's tree alone: /usr/include would shadow its headers. What
# the build takes from Debian's Linux side comes through the packages in mingw/.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked: a program runs from any folder, under Wine or on a bare Windows, without
# the C++, GCC and winpthreads runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Each program the build or ctest runs goes through Wine in this checkout's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/mingw/wine-run.sh)

# The header-only libraries through mingw/'s configurations; GoogleTest built from Debian's
# sources with this compiler by scripts/build-mingw-googletest.sh, once per checkout.
foreach(package tomlplusplus fmt CLI11 nlohmann_json)
  set(${package}_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "")
endforeach()
get_filename_component(checkout ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(GTest_DIR ${checkout}/build/mingw-googletest/lib/cmake/GTest CACHE PATH "")
