# SPDX-License-Identifier: BSD-3-Clause
# NEWS.md, what changed per version, is the source of the packages'
# changelogs and of the release date. Its newest version must be
# project(VERSION): a new version gets its section there first.
# Sets CAPBRIDGE_RELEASE_DATE (YYYY-MM-DD) and CAPBRIDGE_RELEASE_EPOCH (its
# midnight in seconds, for SOURCE_DATE_EPOCH), and defines
# capbridge_news_changelog(PACKAGE MAINTAINER OUTPUT), the Debian changelog.
set(CAPBRIDGE_NEWS ${PROJECT_SOURCE_DIR}/NEWS.md)
set(_news_awk ${PROJECT_SOURCE_DIR}/cmake/packaging/news.awk)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CAPBRIDGE_NEWS} ${_news_awk})

execute_process(COMMAND awk -f ${_news_awk} ${CAPBRIDGE_NEWS}
  OUTPUT_VARIABLE _news_newest ERROR_VARIABLE _news_error RESULT_VARIABLE _news_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _news_result EQUAL 0)
  message(FATAL_ERROR "${_news_error}")
endif()
string(REPLACE " " ";" _news_newest "${_news_newest}")
list(GET _news_newest 0 _news_version)
list(GET _news_newest 1 CAPBRIDGE_RELEASE_DATE)
if(NOT _news_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS.md's newest version is ${_news_version}, but project(VERSION) is "
    "${PROJECT_VERSION}: add a section \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" at the top of NEWS.md")
endif()
execute_process(COMMAND date -u -d "${CAPBRIDGE_RELEASE_DATE} 00:00:00" +%s
  OUTPUT_VARIABLE CAPBRIDGE_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

function(capbridge_news_changelog package maintainer output)
  get_filename_component(dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND awk -v package=${package} -v maintainer=${maintainer}
      -f ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/packaging/news.awk ${CAPBRIDGE_NEWS}
    OUTPUT_FILE ${output} ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${error}")
  endif()
endfunction()
