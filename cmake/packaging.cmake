# Windows packaging: the version resource of Twinfold.exe and a zip (CPack)
# holding Twinfold.exe and INSTALL.txt, and the recorder for a run that went
# wrong (recorder/vokrecord.exe and vokrecord_proxy.dll beside it). `cpack` in the build folder makes
# Twinfold-<version>-win64.zip.
if(NOT WIN32)
  return()
endif()
enable_language(RC)

configure_file(${CMAKE_CURRENT_LIST_DIR}/twinfold_version.h.in
  ${PROJECT_BINARY_DIR}/generated/twinfold_version.h @ONLY)
target_sources(Twinfold PRIVATE ${PROJECT_SOURCE_DIR}/plugin/Twinfold.rc)
target_include_directories(Twinfold PRIVATE ${PROJECT_BINARY_DIR}/generated)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/plugin/Twinfold.rc APPEND PROPERTY
  OBJECT_DEPENDS ${PROJECT_BINARY_DIR}/generated/twinfold_version.h)

configure_file(${CMAKE_CURRENT_LIST_DIR}/INSTALL.txt ${PROJECT_BINARY_DIR}/INSTALL.txt @ONLY)
install(TARGETS Twinfold RUNTIME DESTINATION . COMPONENT plugin)
install(FILES ${PROJECT_BINARY_DIR}/INSTALL.txt DESTINATION . COMPONENT plugin)
install(TARGETS vokrecord vokrecord_proxy RUNTIME DESTINATION recorder COMPONENT plugin)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Twinfold)
set(CPACK_PACKAGE_VENDOR Twinfold)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mirrored copies of sectors, things and lights for VOK")
set(CPACK_PACKAGE_FILE_NAME Twinfold-${PROJECT_VERSION}-win64)
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
