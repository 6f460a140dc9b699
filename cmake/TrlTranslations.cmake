# The command line's translations: translations/trlcli_<lang>.ts, kept up to date by the target
# trl_lupdate (Qt's lupdate over the command line's sources), made into .qm files by lrelease at build
# time and embedded in each command line program under :/i18n. English is the source language.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(TRL_TS_FILES ${PROJECT_SOURCE_DIR}/translations/trlcli_ru.ts)
set(TRL_QM_DIR ${CMAKE_BINARY_DIR}/i18n)
set(TRL_QM_FILES)
foreach(ts ${TRL_TS_FILES})
  get_filename_component(name ${ts} NAME_WE)
  set(qm ${TRL_QM_DIR}/${name}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TRL_QM_DIR}
    COMMAND Qt6::lrelease -silent ${ts} -qm ${qm}
    DEPENDS ${ts} VERBATIM)
  list(APPEND TRL_QM_FILES ${qm})
endforeach()
add_custom_target(trl_translations DEPENDS ${TRL_QM_FILES})

# Where the command line's texts are (the language test runs lupdate over them too).
set(TRL_LUPDATE_SOURCES ${PROJECT_SOURCE_DIR}/src/cli ${PROJECT_SOURCE_DIR}/tools/trlsim
    ${PROJECT_SOURCE_DIR}/src/common/commandline.cpp ${PROJECT_SOURCE_DIR}/src/database/folderlock.cpp)
add_custom_target(trl_lupdate
  COMMAND Qt6::lupdate -locations none -no-obsolete ${TRL_LUPDATE_SOURCES} -ts ${TRL_TS_FILES}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)

# Embeds the translations in a program; it loads them with installCommandLineTranslation().
function(trl_embed_translations target)
  add_dependencies(${target} trl_translations)
  qt_add_resources(${target} ${target}_translations PREFIX /i18n BASE ${TRL_QM_DIR} FILES ${TRL_QM_FILES})
endfunction()
