# Cross build for 64-bit Windows with Debian's mingw-w64 (the -posix
# compilers, which have std::thread and std::mutex). Programs link
# statically, so that they need nothing but the system's own DLLs, and run
# under wine through scripts/wine-run.sh when the build runs them (tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TWINFOLD_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TWINFOLD_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TWINFOLD_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TWINFOLD_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TWINFOLD_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Header-only libraries of the build machine (nlohmann-json, CLI11) reach the
# cross compiler through a folder of links to just their own directories:
# the build machine's /usr/include as a whole must stay out of its path.
set(TWINFOLD_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(library nlohmann CLI)
  if(EXISTS /usr/include/${library} AND NOT EXISTS ${TWINFOLD_HOST_HEADERS}/${library})
    file(MAKE_DIRECTORY ${TWINFOLD_HOST_HEADERS})
    file(CREATE_LINK /usr/include/${library} ${TWINFOLD_HOST_HEADERS}/${library} SYMBOLIC)
  endif()
endforeach()
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${TWINFOLD_HOST_HEADERS})

# Package configurations for the cross build: the header-only libraries
# above, and GoogleTest built from Debian's sources.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "")
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "")
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
