# Fails when a file of the user interface includes against the arrows
#   ui/kit <- ui/sign_in, ui/session <- ui/shell <- app/
# (no widget reaches a screen, no screen reaches another room's screen, the shell or the app,
# and every file of ui/ sits in a room). With CORE_DIR it also checks the core's arrows
#   broker/ <- ui_state/ <- sign_in/
# (the broker's API knows neither the screen state nor the tasks that write it).
# cmake -DSOURCE_DIR=<client/native/src> [-DCORE_DIR=<client/core/src>]
#       -P check_ui_include_arrows.cmake

set(forbidden_from_kit "ui/sign_in/" "ui/session/" "ui/shell/" "app/")
set(forbidden_from_sign_in "ui/session/" "ui/shell/" "app/")
set(forbidden_from_session "ui/sign_in/" "ui/shell/" "app/")
set(forbidden_from_shell "app/")
set(rooms kit sign_in session shell)

set(forbidden_from_core_broker "ui_state/" "sign_in/")
set(forbidden_from_core_ui_state "sign_in/")
set(core_rooms broker ui_state)

set(faults)
file(GLOB loose RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/ui/*.cpp" "${SOURCE_DIR}/ui/*.hpp")
foreach(file IN LISTS loose)
  list(APPEND faults "${file} sits in no room of ui/")
endforeach()

# Adds to `faults` each include of a file under <dir>/<folder>/ that starts with a forbidden prefix.
function(check_folder dir folder forbidden)
  file(GLOB_RECURSE sources RELATIVE "${dir}" "${dir}/${folder}/*.cpp" "${dir}/${folder}/*.hpp")
  foreach(file IN LISTS sources)
    file(STRINGS "${dir}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      foreach(prefix IN LISTS ${forbidden})
        string(FIND "${included}" "${prefix}" at)
        if(at EQUAL 0)
          list(APPEND faults "${file} includes ${included}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(room IN LISTS rooms)
  check_folder("${SOURCE_DIR}" "ui/${room}" forbidden_from_${room})
endforeach()
if(DEFINED CORE_DIR)
  foreach(room IN LISTS core_rooms)
    check_folder("${CORE_DIR}" "${room}" forbidden_from_core_${room})
  endforeach()
endif()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "include arrows broken:\n  ${listed}")
endif()
