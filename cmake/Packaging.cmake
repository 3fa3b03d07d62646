# What `cmake --install` puts down and what CPack packs.
#
# The program reads tarvenlok.dat from its own folder, so the example one is
# installed right beside the executable, but only where none stands yet:
# that file is the user's own list of speakers, and a reinstall must keep
# it. The example is also installed among the examples, always. The style
# sheet belongs beside the pages, wherever the user's logs are; it is
# installed as a file to copy there.
#
# Linux:   bin/tarvenlok, bin/tarvenlok.dat (when missing),
#          share/tarvenlok/tarvenlok.css, share/tarvenlok/examples/*,
#          share/doc/tarvenlok/README.md
#          The tar.gz holds no bin/tarvenlok.dat, since unpacking it over an
#          installed tree would replace the user's: only the example.
# Windows: one flat folder, as a user unpacks it from the zip:
#          tarvenlok.exe, tarvenlok.dat (when missing), tarvenlok.css,
#          README.txt, examples\chat.txt, examples\mail.txt,
#          examples\tarvenlok.css, examples\tarvenlok.dat

set(TARVENLOK_EXAMPLE_LOGS
  ${PROJECT_SOURCE_DIR}/examples/chat.txt
  ${PROJECT_SOURCE_DIR}/examples/mail.txt
  ${PROJECT_SOURCE_DIR}/examples/tarvenlok.css
  ${PROJECT_SOURCE_DIR}/examples/tarvenlok.dat)

# The example configuration into `destination`, unless a tarvenlok.dat is
# there already. Its own component, which the tar.gz leaves out.
function(tarvenlok_install_configuration destination)
  set(example ${PROJECT_SOURCE_DIR}/examples/tarvenlok.dat)
  install(CODE "
    set(folder \"\${CMAKE_INSTALL_PREFIX}/${destination}\")
    if(EXISTS \"\$ENV{DESTDIR}\${folder}/tarvenlok.dat\" OR IS_SYMLINK \"\$ENV{DESTDIR}\${folder}/tarvenlok.dat\")
      message(STATUS \"Kept: \$ENV{DESTDIR}\${folder}/tarvenlok.dat\")
    else()
      file(INSTALL DESTINATION \"\${folder}\" TYPE FILE FILES \"${example}\")
    endif()" COMPONENT configuration)
endfunction()

if(WIN32)
  install(TARGETS tarvenlok RUNTIME DESTINATION .)
  tarvenlok_install_configuration(.)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/tarvenlok.css DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
    DESTINATION . RENAME README.txt)
  install(FILES ${TARVENLOK_EXAMPLE_LOGS} DESTINATION examples)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  include(GNUInstallDirs)
  install(TARGETS tarvenlok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  tarvenlok_install_configuration(${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/tarvenlok.css
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvenlok)
  install(FILES ${TARVENLOK_EXAMPLE_LOGS}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvenlok/examples)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR TGZ)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};tarvenlok;Unspecified;/")
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_NAME tarvenlok)
set(CPACK_PACKAGE_VENDOR tarvenlok)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns Shift_JIS chat logs and mail folders into HTML pages")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
