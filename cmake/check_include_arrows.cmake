# Fails when a source includes against the arrows. Every project include names its library by
# the first folder of its path, so the arrows are read from the include lines alone:
#   base/ <- vnc_multiplex/ <- core/ <- the program (native/), and the probe (probe/)
#   base/ <- window_input/ <- the program
# (a library includes only its own prefix and those of the libraries below it; `#include "x"`
# without a known prefix is a fault). Inside the program, the rooms of native/ui/ include
# only downwards,
#   ui/kit <- ui/sign_in, ui/session <- ui/shell <- app/
# (no widget reaches a screen, no screen reaches another room's screen, the shell or the app,
# and every file of ui/ sits in a room), and so do the core's
#   broker/ <- ui_state/ <- sign_in/
# (the broker's API knows neither the screen state nor the tasks that write it), and the JSON
# engine sits below every other folder of the core,
#   json/ <- wire/, broker/ and the rest
# (it includes only `base/` and itself). Two of the
# program's folders below the session stand apart: monitors/ (the local monitor layout) names
# no other folder of the program, and diagnostics/ (the performance report) only session/;
# every folder may include the program's log-target table, native/log_targets.hpp.
# In window_input/, the plain types every room shares sit in shared/, which the window system,
# input translation and drawing include besides their own room, and only the loop joins them:
#   shared/ <- window_system/, input/, render/ <- loop/
# (every file of window_input/ sits in one of these rooms).
# cmake -DSOURCE_DIR=<source tree> -P check_include_arrows.cmake

# name|folder holding the prefix folder|allowed prefixes, comma-separated
set(libraries
  "base|base/src|base/"
  "vnc_multiplex|server/vnc-multiplex/src|base/,vnc_multiplex/"
  "core|client/core/src|base/,vnc_multiplex/,core/"
  "window_input|client/window-input/src|base/,window_input/"
  "native|client/native/src|base/,vnc_multiplex/,core/,window_input/,native/"
  "probe|tools/probe/src|base/,vnc_multiplex/,core/,probe/")

set(native_dir "${SOURCE_DIR}/client/native/src")
set(core_dir "${SOURCE_DIR}/client/core/src")

set(forbidden_from_kit "native/ui/sign_in/" "native/ui/session/" "native/ui/shell/" "native/app/")
set(forbidden_from_sign_in "native/ui/session/" "native/ui/shell/" "native/app/")
# A session window takes the parts of the session it reads, never the screen state.
set(forbidden_from_session "native/ui/sign_in/" "native/ui/shell/" "native/app/" "core/ui_state/")
set(forbidden_from_shell "native/app/")
set(rooms kit sign_in session shell)

set(forbidden_from_core_broker "core/ui_state/" "core/sign_in/")
set(forbidden_from_core_ui_state "core/sign_in/")
set(core_rooms broker ui_state)

# folder of native/|the other folders of native/ it may include, comma-separated
set(program_folders
  "monitors|"
  "diagnostics|session")

set(window_input_dir "${SOURCE_DIR}/client/window-input/src")
set(forbidden_from_window_input_shared
  "window_input/window_system/" "window_input/input/" "window_input/render/" "window_input/loop/")
set(forbidden_from_window_input_window_system
  "window_input/input/" "window_input/render/" "window_input/loop/")
set(forbidden_from_window_input_input
  "window_input/window_system/" "window_input/render/" "window_input/loop/")
set(forbidden_from_window_input_render
  "window_input/window_system/" "window_input/input/" "window_input/loop/")
set(window_input_rooms shared window_system input render)

set(faults)
file(GLOB core_folders LIST_DIRECTORIES true RELATIVE "${core_dir}/core" "${core_dir}/core/*")
set(forbidden_from_core_json)
foreach(folder IN LISTS core_folders)
  if(IS_DIRECTORY "${core_dir}/core/${folder}" AND NOT folder STREQUAL "json")
    list(APPEND forbidden_from_core_json "core/${folder}/")
  endif()
endforeach()
if(NOT forbidden_from_core_json OR NOT IS_DIRECTORY "${core_dir}/core/json")
  list(APPEND faults "core/json/ or the core's other folders moved")
endif()
list(APPEND core_rooms json)

file(GLOB loose RELATIVE "${native_dir}" "${native_dir}/native/ui/*.cpp" "${native_dir}/native/ui/*.hpp")
foreach(file IN LISTS loose)
  list(APPEND faults "${file} sits in no room of native/ui/")
endforeach()
file(GLOB loose RELATIVE "${window_input_dir}" "${window_input_dir}/window_input/*")
foreach(file IN LISTS loose)
  if(NOT IS_DIRECTORY "${window_input_dir}/${file}")
    list(APPEND faults "${file} sits in no room of window_input/")
  endif()
endforeach()

# The project includes of `file` (below `dir`), in `out`.
function(read_includes dir file out)
  file(STRINGS "${dir}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(included)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" name "${line}")
    list(APPEND included "${name}")
  endforeach()
  set(${out} "${included}" PARENT_SCOPE)
endfunction()

# Adds to `faults` each include of a file under <dir>/<folder>/ that starts with a forbidden prefix.
function(check_folder dir folder forbidden)
  file(GLOB_RECURSE sources RELATIVE "${dir}" "${dir}/${folder}/*.cpp" "${dir}/${folder}/*.hpp")
  foreach(file IN LISTS sources)
    read_includes("${dir}" "${file}" included)
    foreach(name IN LISTS included)
      foreach(prefix IN LISTS ${forbidden})
        string(FIND "${name}" "${prefix}" at)
        if(at EQUAL 0)
          list(APPEND faults "${file} includes ${name}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

# Adds to `faults` each include of a file under <dir> that starts with none of `allowed`.
function(check_library name dir allowed)
  file(GLOB_RECURSE sources RELATIVE "${dir}" "${dir}/*.cpp" "${dir}/*.hpp" "${dir}/*.h")
  if(NOT sources)
    list(APPEND faults "${dir} holds no sources (library ${name} moved?)")
  endif()
  foreach(file IN LISTS sources)
    read_includes("${dir}" "${file}" included)
    foreach(included_name IN LISTS included)
      set(fine FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${included_name}" "${prefix}" at)
        if(at EQUAL 0)
          set(fine TRUE)
        endif()
      endforeach()
      if(NOT fine)
        list(APPEND faults "${name}: ${file} includes ${included_name}")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

# Adds to `faults` each include of the program's own folders, from native/<folder>/, that
# names a folder of native/ outside `folder` and `others`.
function(check_program_folder folder others)
  file(GLOB_RECURSE sources RELATIVE "${native_dir}" "${native_dir}/native/${folder}/*.cpp"
       "${native_dir}/native/${folder}/*.hpp")
  if(NOT sources)
    list(APPEND faults "native/${folder}/ holds no sources (moved?)")
  endif()
  set(allowed "native/${folder}/" "native/log_targets.hpp")
  foreach(other IN LISTS others)
    list(APPEND allowed "native/${other}/")
  endforeach()
  foreach(file IN LISTS sources)
    read_includes("${native_dir}" "${file}" included)
    foreach(name IN LISTS included)
      string(FIND "${name}" "native/" at)
      if(NOT at EQUAL 0)
        continue()
      endif()
      set(fine FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${name}" "${prefix}" at)
        if(at EQUAL 0)
          set(fine TRUE)
        endif()
      endforeach()
      if(NOT fine)
        list(APPEND faults "${file} includes ${name}")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(entry IN LISTS libraries)
  string(REPLACE "," ";" entry "${entry}")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 folder)
  list(SUBLIST parts 2 -1 allowed)
  check_library("${name}" "${SOURCE_DIR}/${folder}" "${allowed}")
endforeach()

foreach(room IN LISTS rooms)
  check_folder("${native_dir}" "native/ui/${room}" forbidden_from_${room})
endforeach()
foreach(entry IN LISTS program_folders)
  string(REGEX REPLACE "\\|.*$" "" folder "${entry}")
  string(REGEX REPLACE "^[^|]*\\|" "" others "${entry}")
  string(REPLACE "," ";" others "${others}")
  check_program_folder("${folder}" "${others}")
endforeach()
foreach(room IN LISTS core_rooms)
  check_folder("${core_dir}" "core/${room}" forbidden_from_core_${room})
endforeach()
foreach(room IN LISTS window_input_rooms)
  check_folder("${window_input_dir}" "window_input/${room}" forbidden_from_window_input_${room})
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "include arrows broken:\n  ${listed}")
endif()
