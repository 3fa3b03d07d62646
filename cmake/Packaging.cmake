# What `cmake --install` puts down and what CPack packs.
#
# The program reads tarvenlok.dat from its own folder, so an example one is
# installed right beside the executable. The style sheet belongs beside the
# pages, wherever the user's logs are; it is installed as a file to copy there.
#
# Linux:   bin/tarvenlok, bin/tarvenlok.dat,
#          share/tarvenlok/tarvenlok.css, share/tarvenlok/examples/*,
#          share/doc/tarvenlok/README.md
# Windows: one flat folder, as a user unpacks it from the zip:
#          tarvenlok.exe, tarvenlok.dat, tarvenlok.css, README.txt,
#          examples\chat.txt, examples\mail.txt, examples\tarvenlok.css

set(TARVENLOK_EXAMPLE_LOGS
  ${PROJECT_SOURCE_DIR}/examples/chat.txt
  ${PROJECT_SOURCE_DIR}/examples/mail.txt
  ${PROJECT_SOURCE_DIR}/examples/tarvenlok.css)

if(WIN32)
  install(TARGETS tarvenlok RUNTIME DESTINATION .)
  install(FILES
    ${PROJECT_SOURCE_DIR}/examples/tarvenlok.dat
    ${PROJECT_SOURCE_DIR}/examples/tarvenlok.css
    DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
    DESTINATION . RENAME README.txt)
  install(FILES ${TARVENLOK_EXAMPLE_LOGS} DESTINATION examples)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  include(GNUInstallDirs)
  install(TARGETS tarvenlok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/tarvenlok.dat
    DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/tarvenlok.css
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvenlok)
  install(FILES ${TARVENLOK_EXAMPLE_LOGS}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvenlok/examples)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR TGZ)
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
