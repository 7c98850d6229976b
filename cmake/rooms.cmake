# Rooms. Each room of the module is an object library that sees only its own headers and those of
# the rooms it is allowed to use; a wrong-way include is then a missing header, so the build
# refuses it. Every room's headers are published under the same path as in the source tree
# ("ui/screen.h"), but through a tree of its own in the build folder: the source root itself is on
# no room's include path.
#
# The module `app` is made of all rooms' objects (and so is `app_static`, when it is built). The host sees the module's
# entry and the platform rooms; tests and benchmarks link `vexal_rooms`, which sees every room.

set(VEXAL_ROOM_TREES ${CMAKE_BINARY_DIR}/rooms)

add_library(vexal_rooms INTERFACE)
target_link_libraries(vexal_rooms INTERFACE app)

# A room's headers reach its tree as symbolic links, or, where links are unwelcome (Windows needs
# a privilege or developer mode for them), as one-line headers that include the source's file.
option(VEXAL_FORWARDING_HEADERS "Publish the rooms' headers as forwarding headers, not links" ${WIN32})

# Publishes `source` (an absolute path) at `published`, as the mode asks.
function(_vexal_publish_header source published)
  if(VEXAL_FORWARDING_HEADERS)
    # Writing through a link left by the other mode would overwrite the source itself.
    if(IS_SYMLINK ${published})
      file(REMOVE ${published})
    endif()
    # Written only when its text changes, so a configure does not make every user rebuild.
    file(CONFIGURE OUTPUT ${published}
         CONTENT "// Published from the source tree; edit that file.\n#include \"${source}\"\n"
         @ONLY)
  else()
    if(EXISTS ${published} AND NOT IS_SYMLINK ${published})
      file(REMOVE ${published})
    endif()
    file(CREATE_LINK ${source} ${published} SYMBOLIC)
  endif()
  set_property(GLOBAL APPEND PROPERTY VEXAL_PUBLISHED_HEADERS ${published})
endfunction()

# Publishes the headers among `files` (paths relative to the current source folder) into
# `target`'s tree, under the current folder's path relative to the source root.
function(_vexal_link_headers target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(tree ${VEXAL_ROOM_TREES}/${target})
  foreach(file ${ARGN})
    if(file MATCHES "\\.h$")
      get_filename_component(parent ${tree}/${folder}/${file} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      _vexal_publish_header(${CMAKE_CURRENT_SOURCE_DIR}/${file} ${tree}/${folder}/${file})
    endif()
  endforeach()
endfunction()

# Headers a room no longer lists must not linger from an earlier configure: once every room is
# known, whatever the trees hold beyond this configure's headers goes.
function(_vexal_prune_header_trees)
  get_property(published GLOBAL PROPERTY VEXAL_PUBLISHED_HEADERS)
  file(GLOB_RECURSE present LIST_DIRECTORIES false ${VEXAL_ROOM_TREES}/*)
  if(present AND published)
    list(REMOVE_ITEM present ${published})
  endif()
  if(present)
    file(REMOVE ${present})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vexal_prune_header_trees)

# Gives `target` a tree of published headers, seen with `scope`, holding the headers among the
# files that follow.
function(vexal_publish_headers target scope)
  file(MAKE_DIRECTORY ${VEXAL_ROOM_TREES}/${target})
  _vexal_link_headers(${target} ${ARGN})
  target_include_directories(${target} ${scope} ${VEXAL_ROOM_TREES}/${target})
endfunction()

# vexal_room(<target> [SOURCES <files...>] [USES <rooms and libraries...>])
# A room of the module: its objects go into `app`, its headers to those that use it.
function(vexal_room target)
  cmake_parse_arguments(R "" "" "SOURCES;USES" ${ARGN})
  add_library(${target} OBJECT ${R_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  vexal_publish_headers(${target} PUBLIC ${R_SOURCES})
  target_link_libraries(${target} PUBLIC ${R_USES})
  # Only a direct link puts an object library's objects into the module.
  foreach(module ${VEXAL_MODULES})
    target_link_libraries(${module} PRIVATE ${target})
  endforeach()
  target_link_libraries(vexal_rooms INTERFACE ${target})
endfunction()

# vexal_room_sources(<target> <files...>): sources of a room that lie in another folder than the one
# that made it (a room spanning several folders).
function(vexal_room_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  _vexal_link_headers(${target} ${ARGN})
endfunction()
