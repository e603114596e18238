# nlohmann-json for the cross build: the build machine's headers, through
# the folder of links that the toolchain file makes.
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TWINFOLD_HOST_HEADERS})
endif()
