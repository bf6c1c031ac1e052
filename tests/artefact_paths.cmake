# Writes artefact_paths.h, the one place where the tests and the host tools learn where the build
# puts what they run and read: TOVINST.COM, the DOS programs of tests/dos, the sample package,
# the release archive and the host programs. Included once the targets and paths are there;
# each target that needs the header links tovim_artefact_paths.
set(TOVIM_ARTEFACT_PATHS_DIR ${CMAKE_BINARY_DIR}/artefact_paths)
set(artefacts
  TOVINST_COM_PATH "${TOVINST_COM}"
  KEYS_COM_PATH "${KEYS_COM}"
  RUNDUMP_COM_PATH "${RUNDUMP_COM}"
  PKUNZIP_COM_PATH "${PKUNZIP_COM}"
  DOOR_COM_PATH "${DOOR_COM}"
  HANDHOST_COM_PATH "${HANDHOST_COM}"
  STAGE_COM_PATH "${STAGE_COM}"
  EXECREGS_COM_PATH "${EXECREGS_COM}"
  COUNT21_COM_PATH "${COUNT21_COM}"
  CHAIN2F_COM_PATH "${CHAIN2F_COM}"
  MUXCALL_COM_PATH "${MUXCALL_COM}"
  LOADRUN_COM_PATH "${LOADRUN_COM}"
  TOVIFILZ_ZIP_PATH "${TOVIM_PACKAGE_ZIP}"
  TOVIM_PACKAGE_DIR "${CMAKE_SOURCE_DIR}/package"
  TOVINST_ZIP_PATH "${RELEASE_ZIP}"
  README_TEMPLATE_PATH "${CMAKE_SOURCE_DIR}/release/README.TXT.in"
  MAKE_README_PATH "$<TARGET_FILE:make_readme>"
  MAKE_PACKAGE_ZIP_PATH "$<TARGET_FILE:make_package_zip>"
  TOVSIM_PATH "$<TARGET_FILE:tovsim>"
  TOVIM_RUN_PATH "$<TARGET_FILE:tovim_run>")
set(content "// Written by the build (tests/artefact_paths.cmake): where it puts what the tests run.\n")
string(APPEND content "#pragma once\n\n")
while(artefacts)
  list(POP_FRONT artefacts name path)
  if(NOT path)
    message(FATAL_ERROR "artefact_paths.h: no path for ${name}")
  endif()
  string(APPEND content "#define ${name} \"${path}\"\n")
endwhile()
file(GENERATE OUTPUT ${TOVIM_ARTEFACT_PATHS_DIR}/artefact_paths.h CONTENT "${content}")
add_library(tovim_artefact_paths INTERFACE)
target_include_directories(tovim_artefact_paths INTERFACE ${TOVIM_ARTEFACT_PATHS_DIR})
