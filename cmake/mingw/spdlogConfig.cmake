# Debian's spdlog is configured for an external fmt (its tweakme.h says so too).
include(${CMAKE_CURRENT_LIST_DIR}/HeaderOnly.cmake)
find_package(fmt REQUIRED)
vask_header_only(spdlog::spdlog_header_only FOLDERS spdlog DEFINES SPDLOG_FMT_EXTERNAL
                 DEPS fmt::fmt-header-only)
