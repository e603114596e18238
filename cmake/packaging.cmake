# Installing and packaging. Native: `cmake --install` puts Twinfold and
# vokstandin in the prefix's bin/. Windows: the version resource of
# Twinfold.exe; `cmake --install` puts Twinfold.exe and INSTALL.txt in the
# prefix itself and the recorder for a run that went wrong in recorder/
# (vokrecord.exe and vokrecord_proxy.dll), and a zip (CPack) holds the same;
# `cpack` in the build folder makes Twinfold-<version>-win64.zip.
if(NOT WIN32)
  include(GNUInstallDirs)
  install(TARGETS Twinfold vokstandin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
