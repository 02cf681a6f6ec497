# Writes the files of an installation that name its paths or the package's metadata, under
# ROOT, for an installation at PREFIX: the desktop entry, the manual pages (gzip -9n, no time
# stamp, so that two builds give the same bytes), the Debian changelog and copyright, and the
# AppStream metainfo. The build runs it for the build tree; installing runs it again for the
# prefix installed to.
#
# Expects: SOURCE_DIR, ROOT, PREFIX, BINDIR, LIBDIR, DATADIR, MANDIR, DOCDIR (relative to
# PREFIX), VERSION, MAINTAINER ("Name <address>"), HOMEPAGE.

set(QUILLORE_VERSION "${VERSION}")
set(QUILLORE_MAINTAINER "${MAINTAINER}")
string(REGEX REPLACE "^.*<([^>]+)>.*$" "\\1" QUILLORE_MAINTAINER_EMAIL "${MAINTAINER}")
set(QUILLORE_HOMEPAGE "${HOMEPAGE}")
set(QUILLORE_BINDIR "${PREFIX}/${BINDIR}")
set(QUILLORE_LIBDIR "${PREFIX}/${LIBDIR}")
set(QUILLORE_DEMODIR "${PREFIX}/${DATADIR}/quillore/demo")
set(QUILLORE_DATADIR "${PREFIX}/${DATADIR}")

set(written)
function(quillore_write template output)
  configure_file("${SOURCE_DIR}/${template}" "${ROOT}/${output}" @ONLY)
  set(written ${written} "${ROOT}/${output}" PARENT_SCOPE)
endfunction()

# Written plain, then compressed in its place.
function(quillore_write_gz template output)
  set(plain "${ROOT}/${output}.tmp")
  configure_file("${SOURCE_DIR}/${template}" "${plain}" @ONLY)
  execute_process(COMMAND gzip -9n -c "${plain}" OUTPUT_FILE "${ROOT}/${output}.gz"
                  RESULT_VARIABLE status)
  file(REMOVE "${plain}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of ${output} failed: ${status}")
  endif()
  set(written ${written} "${ROOT}/${output}.gz" PARENT_SCOPE)
endfunction()

quillore_write(quillore.desktop.in "${DATADIR}/applications/quillore.desktop")
quillore_write(quillore.metainfo.xml.in "${DATADIR}/metainfo/org.quillore.quillore.metainfo.xml")
quillore_write(copyright.in "${DOCDIR}/copyright")
quillore_write_gz(changelog.in "${DOCDIR}/changelog")
quillore_write_gz(quillore.1 "${MANDIR}/man1/quillore.1")
# The guardian is described in the program's page.
file(CREATE_LINK quillore.1.gz "${ROOT}/${MANDIR}/man1/quillore-guardian.1.gz" SYMBOLIC)
list(APPEND written "${ROOT}/${MANDIR}/man1/quillore-guardian.1.gz")

foreach(file IN LISTS written)
  message(STATUS "Writing: ${file}")
endforeach()
# When installing, the files join the install manifest.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${written})
