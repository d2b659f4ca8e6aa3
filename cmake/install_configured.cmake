# Run at install time by install(CODE) (data/CMakeLists.txt) for the files that
# name installed paths: fills INPUT with the version and the paths of this
# installation, taken from the prefix cmake --install is given, and writes it
# as DESTDIR/PREFIX/DESTINATION/NAME, listed in the install manifest.
# In: INPUT, DESTINATION, NAME, PROJECT_VERSION, DATADIR and DOCDIR (the
# GNUInstallDirs values, relative to the prefix or absolute).
foreach(dir DATADIR DOCDIR DESTINATION)
  if(IS_ABSOLUTE "${${dir}}")
    set(full_${dir} "${${dir}}")
  else()
    set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(TAV_SAMPLE_DIR "${full_DATADIR}/tavilon")
set(TAV_DOC_DIR "${full_DOCDIR}")
set(out "$ENV{DESTDIR}${full_DESTINATION}/${NAME}")
message(STATUS "Installing: ${out}")
configure_file("${INPUT}" "${out}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${out}")
