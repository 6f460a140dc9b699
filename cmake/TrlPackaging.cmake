# Installation and the Debian package: the programs in bin/, the shipped templates and help in
# share/trl (copied into each user's program folder at first start), the menu entry with its icon, man
# pages made from the programs' own --help, bash completion for trlctl, and the scheduling examples.
include(GNUInstallDirs)

set(TRL_DIST ${PROJECT_SOURCE_DIR}/dist)
set(TRL_MAN_DIR ${CMAKE_BINARY_DIR}/man)

foreach(program trl trlctl trlsim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(DIRECTORY ${TRL_DIST}/template ${TRL_DIST}/help DESTINATION ${CMAKE_INSTALL_DATADIR}/trl)
install(FILES ${TRL_DIST}/trl.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TRL_DIST}/icons/trl.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The bitmap sizes of the icon are drawn from the one hand-made SVG.
find_program(TRL_RSVG rsvg-convert)
if(TRL_RSVG)
  set(icons)
  foreach(size 16 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}/trl.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
      COMMAND ${TRL_RSVG} -w ${size} -h ${size} -o ${png} ${TRL_DIST}/icons/trl.svg
      DEPENDS ${TRL_DIST}/icons/trl.svg VERBATIM)
    list(APPEND icons ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(trl_icons ALL DEPENDS ${icons})
else()
  message(STATUS "rsvg-convert not found: the icon is installed as SVG only (scripts/deps.sh installs it)")
endif()
install(FILES ${TRL_DIST}/completion/trlctl DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The nightly-job examples, whichever of them the tree has.
foreach(examples systemd cron)
  if(IS_DIRECTORY ${TRL_DIST}/${examples})
    install(DIRECTORY ${TRL_DIST}/${examples} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endforeach()

# Debian keeps the copyright and a compressed changelog beside every package's documentation.
set(TRL_DOC_BUILD ${CMAKE_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${TRL_DOC_BUILD}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TRL_DOC_BUILD}
  COMMAND gzip -9nc ${TRL_DIST}/debian/changelog > ${TRL_DOC_BUILD}/changelog.gz
  DEPENDS ${TRL_DIST}/debian/changelog VERBATIM)
add_custom_target(trl_doc ALL DEPENDS ${TRL_DOC_BUILD}/changelog.gz)
install(FILES ${TRL_DIST}/debian/copyright ${TRL_DOC_BUILD}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages from --help and --version, remade when a program changes. Sanitizer builds run them too, so
# leak reports at exit must not fail the page.
find_program(TRL_HELP2MAN help2man)
if(TRL_HELP2MAN)
  set(pages)
  set(trl_summary "desktop program for the readings of TRL flowmeters")
  set(trlctl_summary "command line companion of trl: poll meters, import, print and report readings")
  set(trlsim_summary "meter-line simulator of TRL flowmeters for tests and demos")
  set(env ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 LC_ALL=C.UTF-8)
  # trlctl's page also holds the help of each of its commands.
  set(trlctl_include)
  if(TARGET trlctl)
    add_custom_command(OUTPUT ${TRL_MAN_DIR}/trlctl-commands.h2m
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TRL_MAN_DIR}
      COMMAND ${env} sh ${PROJECT_SOURCE_DIR}/cmake/trlctl-commands.sh $<TARGET_FILE:trlctl>
              ${TRL_MAN_DIR}/trlctl-commands.h2m
      DEPENDS trlctl ${PROJECT_SOURCE_DIR}/cmake/trlctl-commands.sh VERBATIM)
    set(trlctl_include --include=${TRL_MAN_DIR}/trlctl-commands.h2m)
    set(trlctl_depends ${TRL_MAN_DIR}/trlctl-commands.h2m)
  endif()
  foreach(program trl trlctl trlsim)
    if(TARGET ${program})
      add_custom_command(OUTPUT ${TRL_MAN_DIR}/${program}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TRL_MAN_DIR}
        COMMAND ${env} ${TRL_HELP2MAN} --no-info --section=1 --name=${${program}_summary}
                --version-string=${PROJECT_VERSION} ${${program}_include}
                --output=${TRL_MAN_DIR}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND gzip -9nf ${TRL_MAN_DIR}/${program}.1
        DEPENDS ${program} ${${program}_depends} VERBATIM)
      list(APPEND pages ${TRL_MAN_DIR}/${program}.1.gz)
    endif()
  endforeach()
  add_custom_target(trl_manpages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (scripts/deps.sh installs it)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TRL developers <trl@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "readings of TRL flowmeters: polling, database, reports")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Reads TRL flowmeters over a serial line, a dial-up modem or a TCP\n"
    "pass-through server, keeps their hourly readings in a local database,\n"
    "and shows, reports and exports them. The package holds the desktop\n"
    "program trl, the command line companion trlctl for scheduled jobs,\n"
    "and the meter-line simulator trlsim.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded at run time, so not seen by dpkg-shlibdeps: the Russian standard dialogs and the window system
# plugins of Qt.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
