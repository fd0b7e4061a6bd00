# Installation layout, the man page and the Debian package.
#
#   bin/brelk                         the program
#   share/brelk/profiles/*.json       the built-in profiles, to copy and change
#   share/brelk/scenarios/*.json      example scenarios
#   share/doc/brelk/                  README and the documentation
#   share/man/man1/brelk.1.gz         the man page
#
# The man page is made from the program's own --help and --version by
# help2man, with the sections that --help does not hold in docs/brelk.h2m,
# so that its option list cannot drift from the program.

include(GNUInstallDirs)

find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(BRELK_MAN ${CMAKE_BINARY_DIR}/brelk.1)
add_custom_command(
    OUTPUT ${BRELK_MAN} ${BRELK_MAN}.gz
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr
            --include ${CMAKE_SOURCE_DIR}/docs/brelk.h2m --output ${BRELK_MAN} $<TARGET_FILE:brelk>
    COMMAND ${GZIP} -9nf -k ${BRELK_MAN}
    DEPENDS brelk ${CMAKE_SOURCE_DIR}/docs/brelk.h2m
    COMMENT "help2man brelk.1")
add_custom_target(manpage ALL DEPENDS ${BRELK_MAN} ${BRELK_MAN}.gz)

install(TARGETS brelk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SIM_PROFILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/brelk/profiles)
file(GLOB SIM_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/harness/scenarios/*.json)
install(FILES ${SIM_SCENARIOS} DESTINATION ${CMAKE_INSTALL_DATADIR}/brelk/scenarios)
file(GLOB BRELK_DOCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${BRELK_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${BRELK_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brelk)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Brelk maintainers <maintainers@users.noreply.c-seed-c2013b5a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "hardware examination tool and Linux boot loader for XScale Windows CE handhelds")
set(CPACK_PACKAGE_DESCRIPTION
    "Brelk maps physical memory, reads translation tables and coprocessors, decodes and\n\
watches the chips' registers, traces interrupts through the XScale debug unit and\n\
hands the machine over to a Linux kernel. This build runs on a simulated handheld\n\
whose processor is an ARM emulator.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
