# What `cmake --install` puts beside the program (the program itself is installed by
# client/native), and the Debian package CPack makes of it (`scripts/package`).
include(GNUInstallDirs)

set(HOLLESMIRN_APP_ID com.hollesmirn.client)
set(HOLLESMIRN_PACKAGE_NAME hollesmirn-client)
set(HOLLESMIRN_PACKAGE_MAINTAINER "Hollesmirn Client maintainers <support@hollesmirn.example>")
set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging")
set(packaging_out "${PROJECT_BINARY_DIR}/packaging")
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/${HOLLESMIRN_PACKAGE_NAME}")

# Installing builds the program alone, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(FILES "${packaging_dir}/${HOLLESMIRN_APP_ID}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/client/native/assets/hollesmirn-logo.png"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps"
  RENAME "${HOLLESMIRN_APP_ID}.png")

# The copyright file: the project's own statement, then the notices of what the binary
# carries inside it (the embedded fonts and trust roots, the statically linked toolkit, the
# header-only Asio), copied from their Debian packages at configure time.
set(embedded_works fonts-dejavu-core fonts-dejavu-extra ca-certificates libimgui-dev
  libasio-dev)
file(READ "${packaging_dir}/copyright.in" copyright_text)
foreach(work IN LISTS embedded_works)
  set(notice "/usr/share/doc/${work}/copyright")
  if(EXISTS "${notice}")
    file(READ "${notice}" notice_text)
    string(APPEND copyright_text "\n-------------------------------------------------------------"
      "---------------\n${work}:\n\n${notice_text}")
  endif()
endforeach()
file(WRITE "${packaging_out}/copyright" "${copyright_text}")

# A native package's changelog, compressed without a time stamp.
configure_file("${packaging_dir}/changelog.in" "${packaging_out}/changelog" @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND "${GZIP_PROGRAM}" -9 -n -c "${packaging_out}/changelog"
  OUTPUT_FILE "${packaging_out}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${packaging_out}/copyright"
  "${packaging_out}/changelog.gz" DESTINATION "${doc_dir}")

# ---- the Debian package ---------------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${HOLLESMIRN_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${HOLLESMIRN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Hollesmirn")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Hollesmirn remote workspace service")
set(CPACK_PACKAGE_DESCRIPTION
  "Signs in to the Hollesmirn broker and shows the hosted workspace's remote\n\
desktop, with printing on local printers, the workspace's sound, file\n\
transfers both ways, a shared clipboard and chat with support, all over one\n\
multiplexed TLS connection.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the program actually links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The helper programs it runs: the clipboard on X11 and Wayland, the file chooser, folder
# uploads, opening links (and the MIME database judged before opening a file), printing,
# sound, the monitor layout; the address book for chat.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "xclip, wl-clipboard, zenity | kdialog, zip, xdg-utils, shared-mime-info, cups-client, pulseaudio-utils | alsa-utils, x11-xserver-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "evolution-data-server")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/package")
include(CPack)
