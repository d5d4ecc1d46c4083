# Run by CPack after it made the Debian package (CPACK_POST_BUILD_SCRIPTS): sets the package's
# Installed-Size the way Debian's own tools count it, one KiB per started KiB of each file and one
# for each folder or link. CPack adds up the folders' sizes on the build machine's file system,
# which differ between file systems, so that the same files gave different packages.
# Rebuilds the package with dpkg-deb, which keeps the member order and (with SOURCE_DATE_EPOCH)
# the times fixed; touches only the package and a scratch folder beside it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)

  set(kib 0)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK ${tree}/${entry} OR IS_DIRECTORY ${tree}/${entry})
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE ${tree}/${entry} bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()

  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" sized "${control}")
  if(sized STREQUAL control AND NOT control MATCHES "\nInstalled-Size: ${kib}\n")
    message(FATAL_ERROR "${package}: no Installed-Size field to set")
  endif()
  file(WRITE ${tree}/DEBIAN/control "${sized}")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${tree}/DEBIAN/control
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9 --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
