# Rooms. Each room of the module is an object library that sees only its own headers and those of
# the rooms it is allowed to use; a wrong-way include is then a missing header, so the build
# refuses it. Every room's headers are published under the same path as in the source tree
# ("ui/screen.h"), but through a tree of links of its own in the build folder: the source root
# itself is on no room's include path.
#
# The module `app` (a shared library) is made of all rooms' objects. The host sees the module's
# entry and the platform rooms; tests and benchmarks link `vexal_rooms`, which sees every room.

set(VEXAL_ROOM_TREES ${CMAKE_BINARY_DIR}/rooms)

add_library(vexal_rooms INTERFACE)
target_link_libraries(vexal_rooms INTERFACE app)

# Links the headers among `files` (paths relative to the current source folder) into `target`'s
# tree, under the current folder's path relative to the source root.
function(_vexal_link_headers target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(tree ${VEXAL_ROOM_TREES}/${target})
  foreach(file ${ARGN})
    if(file MATCHES "\\.h$")
      get_filename_component(parent ${tree}/${folder}/${file} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${tree}/${folder}/${file} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# Gives `target` a fresh tree of header links, seen with `scope`, holding the headers among the
# files that follow.
function(vexal_publish_headers target scope)
  # Links of headers a room no longer lists must not linger from an earlier configure.
  file(REMOVE_RECURSE ${VEXAL_ROOM_TREES}/${target})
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
  target_link_libraries(app PRIVATE ${target})
  target_link_libraries(vexal_rooms INTERFACE ${target})
endfunction()

# vexal_room_sources(<target> <files...>): sources of a room that lie in another folder than the one
# that made it (a room spanning several folders).
function(vexal_room_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  _vexal_link_headers(${target} ${ARGN})
endfunction()
