# Keeps the settings saved (with F6) in a built launcher across its next link, as installing
# over it does: the link writes a new executable with the shipped settings, and the record is
# carried from the old one into it.
#
#   cmake -DSTEP=keep -DLAUNCHER=FILE -P relink_settings.cmake                  before the link
#   cmake -DSTEP=carry -DLAUNCHER=FILE -DCARRY=settings_carry -P relink_settings.cmake  after it
#
# The old executable waits as FILE.relinked. Where its settings cannot be carried, the build
# warns and keeps it as FILE.saved (FILE.saved.2, ... when that name is taken), for a user whose
# settings are in it; it never fails the build.
set(relinked "${LAUNCHER}.relinked")
if(STEP STREQUAL "keep")
  # One waiting already is older than the launcher there (a link that failed or was stopped) and
  # holds the settings: that one is kept.
  if(EXISTS "${relinked}" OR IS_SYMLINK "${relinked}")
    file(REMOVE "${LAUNCHER}")
  elseif(EXISTS "${LAUNCHER}" OR IS_SYMLINK "${LAUNCHER}")
    file(RENAME "${LAUNCHER}" "${relinked}" RESULT renamed)
    if(NOT renamed EQUAL 0)
      message(WARNING "The settings saved in ${LAUNCHER} will not be carried into the new build: "
                      "${renamed}")
    endif()
  endif()
elseif(STEP STREQUAL "carry")
  if(NOT EXISTS "${relinked}" AND NOT IS_SYMLINK "${relinked}")
    return()
  endif()
  execute_process(COMMAND "${CARRY}" "${relinked}" "${LAUNCHER}" RESULT_VARIABLE carried
                  ERROR_VARIABLE why)
  if(carried EQUAL 0)
    file(REMOVE "${relinked}")
    return()
  endif()
  set(saved "${LAUNCHER}.saved")
  set(number 2)
  while(EXISTS "${saved}" OR IS_SYMLINK "${saved}")
    set(saved "${LAUNCHER}.saved.${number}")
    math(EXPR number "${number} + 1")
  endwhile()
  file(RENAME "${relinked}" "${saved}")
  message(WARNING "The settings saved in the launcher were not carried into the new build: "
                  "${why}The old launcher is kept as ${saved}.")
else()
  message(FATAL_ERROR "STEP must be keep or carry")
endif()
