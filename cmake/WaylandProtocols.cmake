# Client code for the Wayland protocols the shell binds, generated at build time
# from the descriptions Debian ships (wayland-protocols), plus any given here.
#   vesk_wayland_protocol(TARGET XML)  adds XML's header and code to TARGET
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_check_modules(WAYLAND_SCANNER REQUIRED wayland-scanner)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)

set(VESK_WAYLAND_GENERATED ${CMAKE_BINARY_DIR}/wayland)
file(MAKE_DIRECTORY ${VESK_WAYLAND_GENERATED})

function(vesk_wayland_protocol target xml)
  get_filename_component(name ${xml} NAME_WE)
  set(header ${VESK_WAYLAND_GENERATED}/${name}-client-protocol.h)
  set(code ${VESK_WAYLAND_GENERATED}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header} DEPENDS ${xml})
  add_custom_command(OUTPUT ${code} COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code} DEPENDS ${xml})
  target_sources(${target} PRIVATE ${header} ${code})
endfunction()

add_library(vesk_wayland_protocols STATIC)
vesk_wayland_protocol(vesk_wayland_protocols
  ${WAYLAND_PROTOCOLS_DIR}/unstable/relative-pointer/relative-pointer-unstable-v1.xml)
vesk_wayland_protocol(vesk_wayland_protocols
  ${WAYLAND_PROTOCOLS_DIR}/unstable/pointer-constraints/pointer-constraints-unstable-v1.xml)
# Generated headers are not ours to warn about.
target_include_directories(vesk_wayland_protocols SYSTEM PUBLIC ${VESK_WAYLAND_GENERATED})
target_link_libraries(vesk_wayland_protocols PUBLIC PkgConfig::WAYLAND)
