# The facts every package and the Windows version resource share, each taken
# from the one place that holds it: the version and the one-line description
# from project(), the copyright holder from LICENSE.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE CLICKER_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" CLICKER_AUTHORS "${CLICKER_COPYRIGHT}")
if(NOT CLICKER_COPYRIGHT OR CLICKER_AUTHORS STREQUAL CLICKER_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
# The program keeps its file name (message boxes are titled after it); the
# packages and the desktop know it by these.
set(CLICKER_PACKAGE clicker)
set(CLICKER_APP_ID org.clicker.Project1)
set(CLICKER_CONTACT "${CLICKER_AUTHORS} <clicker@users.noreply.invalid>")
# The Debian package's version: the program's, and for a build made for a
# later Debian release its "+debN" (scripts/package), which sorts above the
# plain version, so that a system upgraded to that release takes the package
# built for it.
set(CLICKER_DEB_VERSION_SUFFIX "" CACHE STRING "Appended to the version of the Debian package (e.g. +deb13)")
set(CLICKER_DEB_VERSION ${PROJECT_VERSION}${CLICKER_DEB_VERSION_SUFFIX})

# Dates in the packages are the commit's, so that the same commit packs to
# the same bytes: SOURCE_DATE_EPOCH, else the last commit's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_status ERROR_QUIET)
  if(git_status EQUAL 0 AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
string(TIMESTAMP CLICKER_RELEASE_DAY "%Y-%m-%d" UTC)
