# Installation layout, the man page and the Debian package.
#
#   bin/brelk                         the program
#   share/brelk/profiles/*.json       the built-in profiles, to copy and change
#   share/brelk/scenarios/*.json      example scenarios
#   share/doc/brelk/                  README and the documentation
#   share/man/man1/brelk.1.gz         the man page
#
# The man page is made from the program's own --help and --version by
# help2man, with the sections that --help does not hold in docs/brelk.h2m and
# the sections the program makes from its rows (COMMANDS, VERSION; written by
# its hidden option --man-sections), so that neither its option list nor its
# commands can drift from the program. It is made with the program itself,
# whenever brelk is linked (and brelk is linked again when docs/brelk.h2m
# changes): every build of the program can be installed and packaged at once.

include(GNUInstallDirs)

find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(BRELK_MAN ${CMAKE_BINARY_DIR}/brelk.1)
set(BRELK_MAN_SECTIONS ${CMAKE_BINARY_DIR}/brelk-sections.h2m)
add_custom_command(
    TARGET brelk POST_BUILD
    COMMAND $<TARGET_FILE:brelk> --man-sections ${BRELK_MAN_SECTIONS}
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --include ${CMAKE_SOURCE_DIR}/docs/brelk.h2m
            --include ${BRELK_MAN_SECTIONS} --output ${BRELK_MAN} $<TARGET_FILE:brelk>
    COMMAND ${GZIP} -9nf -k ${BRELK_MAN}
    BYPRODUCTS ${BRELK_MAN} ${BRELK_MAN}.gz ${BRELK_MAN_SECTIONS}
    COMMENT "help2man brelk.1"
    VERBATIM)
set_property(TARGET brelk APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/docs/brelk.h2m)

install(TARGETS brelk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SIM_PROFILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/brelk/profiles)
file(GLOB SIM_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/harness/scenarios/*.json)
install(FILES ${SIM_SCENARIOS} DESTINATION ${CMAKE_INSTALL_DATADIR}/brelk/scenarios)
file(GLOB BRELK_DOCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${BRELK_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${BRELK_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brelk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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
