# The rooms of src/ and the one way their includes run, checked over every #include line:
#   cmake -DSOURCE_DIR=<checkout>/src -P rooms.cmake
# The build runs it whenever a source changes and stops on the first file that breaks the order.
#
# Each entry is a level, a room's name and its members, from the bottom up. A member is a folder
# below src/ (every file in it) or a file's path without its extension (its header and its
# source). A file may include the files of its own room and those of rooms on lower levels;
# a room on the same level or above is refused, so no two rooms include each other.
set(TOVIM_ROOMS
  "1 platform platform"
  # The core, what every step shows and fails with, in the order its calls run: the store
  # stops the run through the error stop, which reports on the console and ends the run; the
  # script's print checks for a break, which ends the run too.
  "2 text-view installer/text_view"
  "2 locations installer/locations"
  "3 install-paths installer/install_paths"
  "3 console installer/console"
  "4 run-end installer/run_end"
  "5 error-stop installer/error_stop"
  "5 print installer/print"
  "6 text-store installer/text"
  "7 files files"
  "7 interpreter interpreter"
  # The steps of the script, side by side.
  "8 question installer/drive_question installer/line_editor"
  "8 fsprep fsprep"
  "8 config config"
  "8 startup startup"
  "9 script installer/script")

# The room of `path` (relative to src/) in `room_var`, its level in `level_var`.
function(tovim_room_of path room_var level_var)
  string(REGEX REPLACE "\\.[^./]*$" "" stem "${path}")
  foreach(entry IN LISTS TOVIM_ROOMS)
    string(REGEX REPLACE "[ \t\n]+" ";" words "${entry}")
    list(POP_FRONT words level room)
    foreach(member IN LISTS words)
      string(FIND "${path}" "${member}/" at)
      if(at EQUAL 0 OR stem STREQUAL member)
        set(${room_var} ${room} PARENT_SCOPE)
        set(${level_var} ${level} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  message(FATAL_ERROR "src/${path} belongs to no room: name its room in src/rooms.cmake")
endfunction()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<checkout>/src -P rooms.cmake")
endif()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp
     ${SOURCE_DIR}/*.S)
set(faults "")
foreach(source IN LISTS sources)
  tovim_room_of(${source} room level)
  get_filename_component(folder ${source} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
    # An include resolves as the compiler resolves it: beside the including file first, then
    # from src/. One that names no file of src/ (the simulated PC, a generated header) is
    # outside the rooms.
    if(folder AND EXISTS ${SOURCE_DIR}/${folder}/${included})
      set(target ${folder}/${included})
    elseif(EXISTS ${SOURCE_DIR}/${included})
      set(target ${included})
    else()
      continue()
    endif()
    tovim_room_of(${target} target_room target_level)
    if(NOT target_room STREQUAL room AND NOT target_level LESS level)
      string(APPEND faults "\n  src/${source} (${room}, level ${level}) includes src/${target} "
             "(${target_room}, level ${target_level}), which is not below it")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "The includes of src/ must run down the rooms of src/rooms.cmake:${faults}")
endif()
