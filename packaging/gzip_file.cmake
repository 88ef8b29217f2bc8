# SPDX-License-Identifier: MIT
# ardune_gzip(<source> <output>): a build rule that compresses <source> into
# <output> the way Debian wants it (best compression, no name or time stored,
# so the bytes do not depend on the build).
function(ardune_gzip source output)
  get_filename_component(name "${output}" NAME_WLE)
  get_filename_component(folder "${output}" DIRECTORY)
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${folder}/${name}"
    COMMAND gzip -9nf "${folder}/${name}"
    DEPENDS "${source}"
    VERBATIM)
endfunction()

# ardune_install_man(<page>): installs a manual page of the current folder,
# compressed, into section 1.
function(ardune_install_man page)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz")
  ardune_gzip("${CMAKE_CURRENT_SOURCE_DIR}/${page}" "${output}")
  add_custom_target(man_${page} ALL DEPENDS "${output}")
  install(FILES "${output}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
