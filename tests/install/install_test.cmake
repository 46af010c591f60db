# Installs the build into PREFIX and checks the installation; run by CTest (install_layout).
# Inputs: BUILD_DIR, PREFIX, LOOKUP_TEST (the test program to run from PREFIX/bin),
# DESKTOP_FILE_VALIDATE and APPSTREAMCLI (empty or *-NOTFOUND when not installed).

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${what}: ok")
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})

set(id io.github.tobimaru.Tobimaru)
foreach(file
    bin/tobimaru
    share/tobimaru/ini/StandIn
    share/tobimaru/ini/emulators.ini
    share/applications/${id}.desktop
    share/metainfo/${id}.metainfo.xml
    share/icons/hicolor/scalable/apps/${id}.svg
    share/icons/hicolor/48x48/apps/${id}.png
    share/icons/hicolor/128x128/apps/${id}.png
    share/icons/hicolor/256x256/apps/${id}.png
    share/man/man1/tobimaru.1.gz)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Nothing of the build folder's layout beside the installed program.
if(EXISTS ${PREFIX}/bin/ini)
  message(FATAL_ERROR "bin/ini installed: the installed program would take it for a portable copy")
endif()

if(DESKTOP_FILE_VALIDATE)
  run("desktop-file-validate" ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/${id}.desktop)
else()
  message(STATUS "desktop-file-validate not installed: menu entry not validated")
endif()
if(APPSTREAMCLI)
  run("appstreamcli validate" ${APPSTREAMCLI} validate --no-net
      ${PREFIX}/share/metainfo/${id}.metainfo.xml)
else()
  message(STATUS "appstreamcli not installed: AppStream data not validated")
endif()

# A home of the test's own, and no system data folders, so neither the real user's folder nor an
# installed package takes part.
set(home ${PREFIX}/home)
file(MAKE_DIRECTORY ${home})
set(env ${CMAKE_COMMAND} -E env HOME=${home} XDG_DATA_HOME=${home}/.local/share
        XDG_DATA_DIRS=${PREFIX}/no-system-data QT_QPA_PLATFORM=offscreen)

# The installed program starts and keeps running (its process picker open) until stopped.
execute_process(COMMAND ${env} ${PREFIX}/bin/tobimaru TIMEOUT 5
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc MATCHES "timeout")
  message(FATAL_ERROR "the installed program ended by itself (${rc}):\n${out}")
endif()
message(STATUS "installed program starts: ok")

# The lookup as the installed program sees it: the test program beside it.
file(COPY ${LOOKUP_TEST} DESTINATION ${PREFIX}/bin)
get_filename_component(lookup_name ${LOOKUP_TEST} NAME)
run("collection lookup from ${PREFIX}/bin" ${env} ${PREFIX}/bin/${lookup_name})
if(output MATCHES "SKIPPED" OR NOT output MATCHES "PASSED")
  message(FATAL_ERROR "the collection lookup did not run in the installation:\n${output}")
endif()
