# Installation: the programs in bin/ (the chart program of trlctl in libexec/trl), the shipped templates
# and help in share/trl (copied into each user's program folder at first start), the menu entry with its
# icon and AppStream metadata, man pages made from the programs' own --help, bash completion for trlctl,
# and the examples for scheduling and log rotation. The Debian packages are made from these rules by
# debian/ (scripts/package.sh).
include(GNUInstallDirs)

set(TRL_DIST ${PROJECT_SOURCE_DIR}/dist)
set(TRL_MAN_DIR ${CMAKE_BINARY_DIR}/man)

foreach(program trl trlctl trlsim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET trlctl-chart)
  install(TARGETS trlctl-chart RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/trl)
endif()
install(DIRECTORY ${TRL_DIST}/template ${TRL_DIST}/help DESTINATION ${CMAKE_INSTALL_DATADIR}/trl)
install(FILES ${TRL_DIST}/trl.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TRL_DIST}/com.example.trl.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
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

# The examples for the nightly job and for rotating its --log file, whichever of them the tree has.
foreach(examples systemd cron logrotate)
  if(IS_DIRECTORY ${TRL_DIST}/${examples})
    install(DIRECTORY ${TRL_DIST}/${examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  endif()
endforeach()

# Man pages from --help and --version and the sections in dist/man, remade when a program changes.
# help2man writes in the characters of the locale it is told (C, that is ASCII, by default): C.UTF-8
# keeps the Russian texts. Sanitizer builds run the programs too, so leak reports at exit must not fail
# the page.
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
      DEPENDS trlctl trlctl-chart ${PROJECT_SOURCE_DIR}/cmake/trlctl-commands.sh VERBATIM)
    set(trlctl_include --include=${TRL_MAN_DIR}/trlctl-commands.h2m)
    set(trlctl_depends ${TRL_MAN_DIR}/trlctl-commands.h2m)
  endif()
  foreach(program trl trlctl trlsim)
    if(TARGET ${program})
      add_custom_command(OUTPUT ${TRL_MAN_DIR}/${program}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TRL_MAN_DIR}
        COMMAND ${env} ${TRL_HELP2MAN} --locale=C.UTF-8 --no-info --section=1 --name=${${program}_summary}
                --version-string=${PROJECT_VERSION} ${${program}_include}
                --include=${TRL_DIST}/man/${program}.h2m
                --output=${TRL_MAN_DIR}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND gzip -9nf ${TRL_MAN_DIR}/${program}.1
        DEPENDS ${program} ${${program}_depends} ${TRL_DIST}/man/${program}.h2m VERBATIM)
      list(APPEND pages ${TRL_MAN_DIR}/${program}.1.gz)
    endif()
  endforeach()
  add_custom_target(trl_manpages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (scripts/deps.sh installs it)")
endif()
