include(${CMAKE_CURRENT_LIST_DIR}/HeaderOnly.cmake)
vask_header_only(nlohmann_json::nlohmann_json FOLDERS nlohmann)
