# Fails when a file of the user interface includes against the arrows
#   ui/kit <- ui/sign_in, ui/session <- ui/shell <- app/
# (no widget reaches a screen, no screen reaches another room's screen, the shell or the app,
# and every file of ui/ sits in a room).
# cmake -DSOURCE_DIR=<client/native/src> -P check_ui_include_arrows.cmake

set(forbidden_from_kit "ui/sign_in/" "ui/session/" "ui/shell/" "app/")
set(forbidden_from_sign_in "ui/session/" "ui/shell/" "app/")
set(forbidden_from_session "ui/sign_in/" "ui/shell/" "app/")
set(forbidden_from_shell "app/")
set(rooms kit sign_in session shell)

set(faults)
file(GLOB loose RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/ui/*.cpp" "${SOURCE_DIR}/ui/*.hpp")
foreach(file IN LISTS loose)
  list(APPEND faults "${file} sits in no room of ui/")
endforeach()

foreach(room IN LISTS rooms)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/ui/${room}/*.cpp" "${SOURCE_DIR}/ui/${room}/*.hpp")
  foreach(file IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      foreach(prefix IN LISTS forbidden_from_${room})
        string(FIND "${included}" "${prefix}" at)
        if(at EQUAL 0)
          list(APPEND faults "${file} includes ${included}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "include arrows of ui/ broken:\n  ${listed}")
endif()
