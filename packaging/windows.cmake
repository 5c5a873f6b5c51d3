# The Windows zip (cpack -G ZIP in the windows build folder; scripts/package.sh windows): the
# programs at its top, statically linked so that no runtime DLL goes beside them, with the
# README, docs/ and the example simulator files, as docs/ links them.
foreach(program vask-gateway vask-client vask-slotio)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION . COMPONENT programs)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION . COMPONENT programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/sim DESTINATION examples COMPONENT programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vask-gateway)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vask-gateway-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)  # the build keeps its debug information; the zip does not
include(CPack)
