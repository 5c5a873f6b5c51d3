include(${CMAKE_CURRENT_LIST_DIR}/HeaderOnly.cmake)
vask_header_only(CLI11::CLI11 FOLDERS CLI)
