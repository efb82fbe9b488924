# Builds the bundled game into Korrowan.app/Resources/game: the repository's game/ folder, the pinned
# three.js from the npm registry (installed here, never committed) and the sound effects.
find_program(VESK_NPM npm REQUIRED)
find_program(VESK_NODE node REQUIRED)

set(VESK_THREE_DIR ${CMAKE_BINARY_DIR}/three)
set(VESK_THREE_PACKAGE ${VESK_THREE_DIR}/node_modules/three)
file(MAKE_DIRECTORY ${VESK_THREE_DIR})
add_custom_command(
  OUTPUT ${VESK_THREE_PACKAGE}/build/three.min.js
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tools/three/package.json
          ${CMAKE_SOURCE_DIR}/tools/three/package-lock.json ${VESK_THREE_DIR}
  COMMAND ${VESK_NPM} ci --no-audit --no-fund
  # npm stamps unpacked files with a fixed date in 1985; without a fresh time this would rerun on every build.
  COMMAND ${CMAKE_COMMAND} -E touch ${VESK_THREE_PACKAGE}/build/three.min.js
  WORKING_DIRECTORY ${VESK_THREE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/three/package.json ${CMAKE_SOURCE_DIR}/tools/three/package-lock.json
  COMMENT "Installing three.js from npm"
  VERBATIM)

set(VESK_SOUNDS_DIR ${CMAKE_BINARY_DIR}/game-sounds)
set(VESK_SOUND_FILES)
foreach(sound jump land fall goal click)
  list(APPEND VESK_SOUND_FILES ${VESK_SOUNDS_DIR}/${sound}.wav)
endforeach()
add_custom_command(
  OUTPUT ${VESK_SOUND_FILES}
  COMMAND ${VESK_NODE} ${CMAKE_SOURCE_DIR}/tools/sounds/make-sounds.mjs ${VESK_SOUNDS_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/sounds/make-sounds.mjs
  COMMENT "Writing the game's sound effects"
  VERBATIM)

file(GLOB_RECURSE VESK_GAME_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/*)
set(VESK_GAME_OUT ${VESK_BUNDLE}/Resources/game)
set(VESK_GAME_STAMP ${CMAKE_BINARY_DIR}/game.stamp)
add_custom_command(
  OUTPUT ${VESK_GAME_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VESK_GAME_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/game ${VESK_GAME_OUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VESK_GAME_OUT}/vendor
  COMMAND ${CMAKE_COMMAND} -E copy ${VESK_THREE_PACKAGE}/build/three.min.js ${VESK_GAME_OUT}/vendor/three.min.js
  COMMAND ${CMAKE_COMMAND} -E copy ${VESK_THREE_PACKAGE}/LICENSE ${VESK_GAME_OUT}/vendor/three.LICENSE
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${VESK_SOUNDS_DIR} ${VESK_GAME_OUT}/sounds
  COMMAND ${CMAKE_COMMAND} -E touch ${VESK_GAME_STAMP}
  DEPENDS ${VESK_GAME_FILES} ${VESK_THREE_PACKAGE}/build/three.min.js ${VESK_SOUND_FILES}
  COMMENT "Copying the game into the bundle"
  VERBATIM)
add_custom_target(game_resources ALL DEPENDS ${VESK_GAME_STAMP})
# A bundle without its game loads nothing: whatever builds the executable builds the game with it.
add_dependencies(korrowan game_resources)
