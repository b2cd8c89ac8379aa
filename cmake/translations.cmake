# The interface texts in other languages: translations/vesperly_<lang>.ts, compiled by lrelease
# into the resources as ":/<lang>.qm", where start-up looks for the configured (or the system's)
# language. Adds VESPERLY_TRANSLATION_SOURCES for the app's sources and the target
# `update_translations`, which brings the files up to date with the texts of qml/ and src/
# (scripts/translations).
find_package(Qt5LinguistTools 5.15 REQUIRED)

file(GLOB VESPERLY_TS_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/vesperly_*.ts)
set_source_files_properties(${VESPERLY_TS_FILES} PROPERTIES OUTPUT_LOCATION
                                                            ${CMAKE_BINARY_DIR}/i18n)
qt5_add_translation(vesperly_qm_files ${VESPERLY_TS_FILES} OPTIONS -silent)

# Written at configure time, so that the resource compiler's rule depends on the .qm files.
set(vesperly_i18n_qrc "<RCC>\n  <qresource prefix=\"/\">\n")
foreach(qm ${vesperly_qm_files})
    get_filename_component(name ${qm} NAME)
    string(REGEX REPLACE "^vesperly_" "" name ${name})
    string(APPEND vesperly_i18n_qrc "    <file alias=\"${name}\">${qm}</file>\n")
endforeach()
string(APPEND vesperly_i18n_qrc "  </qresource>\n</RCC>\n")
file(WRITE ${CMAKE_BINARY_DIR}/vesperly_i18n.qrc.new "${vesperly_i18n_qrc}")
configure_file(${CMAKE_BINARY_DIR}/vesperly_i18n.qrc.new ${CMAKE_BINARY_DIR}/vesperly_i18n.qrc
               COPYONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/vesperly_i18n.qrc PROPERTIES SKIP_AUTORCC ON)
qt5_add_resources(VESPERLY_TRANSLATION_SOURCES ${CMAKE_BINARY_DIR}/vesperly_i18n.qrc)

add_custom_target(update_translations
    COMMAND ${CMAKE_COMMAND} -E env LUPDATE=$<TARGET_FILE:Qt5::lupdate>
            ${CMAKE_SOURCE_DIR}/scripts/translations
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} USES_TERMINAL VERBATIM)
