# CLI11 for the cross build: the build machine's headers, through the
# folder of links that the toolchain file makes.
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TWINFOLD_HOST_HEADERS})
endif()
