include(${CMAKE_CURRENT_LIST_DIR}/HeaderOnly.cmake)
vask_header_only(tomlplusplus::tomlplusplus FOLDERS toml++)
