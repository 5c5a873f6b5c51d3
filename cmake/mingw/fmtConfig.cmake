include(${CMAKE_CURRENT_LIST_DIR}/HeaderOnly.cmake)
vask_header_only(fmt::fmt-header-only FOLDERS fmt DEFINES FMT_HEADER_ONLY=1)
