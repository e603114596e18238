# Which headers a target sees: its own and those of the libraries it links,
# no others. Includes are written from the project's root
# ("host/variant.h"), so each target's headers are linked (symbolically)
# into a folder of the build tree of its own, under their paths from the
# root, and that folder is the target's include folder: PUBLIC for a
# library, so that what links it sees them; PRIVATE for a program. An
# include of a header that the target neither owns nor links is then not
# found ("No such file or directory"): link the library that owns it, or,
# where docs/layers.md forbids that, do without it.
#
#   twinfold_headers(twinfold_host PUBLIC variant.h dispatch.h ...)
#
# The headers are named from the calling CMakeLists.txt's folder; a target
# whose sources lie in several folders is named in each.
set(TWINFOLD_HEADERS_DIR ${PROJECT_BINARY_DIR}/headers)
# Made anew at each configuration, so that no header stays that a list no
# longer names.
file(REMOVE_RECURSE ${TWINFOLD_HEADERS_DIR})

function(twinfold_headers target scope)
  set(dir ${TWINFOLD_HEADERS_DIR}/${target})
  foreach(header IN LISTS ARGN)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "twinfold_headers(${target}): no header ${source}")
    endif()
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    get_filename_component(folder ${dir}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${source} ${dir}/${path} SYMBOLIC)
    set_property(GLOBAL APPEND PROPERTY TWINFOLD_NAMED_HEADERS ${source})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY TWINFOLD_NAMES_HEADERS TRUE)
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# The compilers name a header by the path they found it at, here a link in
# the build tree; each compile's messages name the header in the source
# tree instead, where a developer edits it.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER AND CMAKE_HOST_UNIX)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/source-paths
      ${TWINFOLD_HEADERS_DIR} ${PROJECT_SOURCE_DIR})
endif()

# Refuses a target outside tests/ that gives itself or what links it the
# project's root as an include folder, which would let them include any
# header; and, in a folder whose CMakeLists.txt names headers, a header
# that no target names, which nothing could include. Called at the end of
# the top CMakeLists.txt, over every folder.
function(twinfold_check_include_folders dir)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  if(folder MATCHES "^tests(/|$)")
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    set(properties INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
    foreach(property IN LISTS properties)
      get_target_property(folders ${target} ${property})
      if(folders AND PROJECT_SOURCE_DIR IN_LIST folders)
        message(FATAL_ERROR "${folder}: ${target} gives the project's root as an include "
                            "folder; name its headers with twinfold_headers (cmake/headers.cmake)")
      endif()
    endforeach()
  endforeach()
  get_property(names DIRECTORY ${dir} PROPERTY TWINFOLD_NAMES_HEADERS)
  if(names)
    get_property(named GLOBAL PROPERTY TWINFOLD_NAMED_HEADERS)
    file(GLOB headers ${dir}/*.h)
    foreach(header IN LISTS headers)
      if(NOT header IN_LIST named)
        file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${header})
        message(FATAL_ERROR "${path}: no target names it; add it to the twinfold_headers of "
                            "its library in ${folder}/CMakeLists.txt (cmake/headers.cmake)")
      endif()
    endforeach()
  endif()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    twinfold_check_include_folders(${subdirectory})
  endforeach()
endfunction()
