# The bundle's desktop files: the icon as SVG plus PNG sizes drawn from it, in
# an icon-theme layout under Resources/icons, and the desktop entry's template.
find_program(VESK_RSVG rsvg-convert REQUIRED)

set(VESK_ICON_SVG ${CMAKE_SOURCE_DIR}/desktop/korrowan.svg)
set(VESK_ICONS_OUT ${VESK_BUNDLE}/Resources/icons/hicolor)
set(VESK_ICON_FILES ${VESK_ICONS_OUT}/scalable/apps/korrowan.svg)
add_custom_command(
  OUTPUT ${VESK_ICONS_OUT}/scalable/apps/korrowan.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${VESK_ICON_SVG} ${VESK_ICONS_OUT}/scalable/apps/korrowan.svg
  DEPENDS ${VESK_ICON_SVG}
  VERBATIM)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${VESK_ICONS_OUT}/${size}x${size}/apps/korrowan.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VESK_ICONS_OUT}/${size}x${size}/apps
    COMMAND ${VESK_RSVG} --width=${size} --height=${size} --output=${png} ${VESK_ICON_SVG}
    DEPENDS ${VESK_ICON_SVG}
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND VESK_ICON_FILES ${png})
endforeach()

set(VESK_DESKTOP_OUT ${VESK_BUNDLE}/Resources/desktop/com.zindle.Korrowan.desktop.in)
add_custom_command(
  OUTPUT ${VESK_DESKTOP_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/desktop/com.zindle.Korrowan.desktop.in ${VESK_DESKTOP_OUT}
  DEPENDS ${CMAKE_SOURCE_DIR}/desktop/com.zindle.Korrowan.desktop.in
  VERBATIM)

add_custom_target(desktop_files ALL DEPENDS ${VESK_ICON_FILES} ${VESK_DESKTOP_OUT})
add_dependencies(korrowan desktop_files)
