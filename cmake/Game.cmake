# Copies the bundled game into Korrowan.app/Resources/game on every build that changes it.
file(GLOB_RECURSE VESK_GAME_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/*)
set(VESK_GAME_STAMP ${CMAKE_BINARY_DIR}/game.stamp)
add_custom_command(
  OUTPUT ${VESK_GAME_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VESK_BUNDLE}/Resources/game
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/game ${VESK_BUNDLE}/Resources/game
  COMMAND ${CMAKE_COMMAND} -E touch ${VESK_GAME_STAMP}
  DEPENDS ${VESK_GAME_FILES}
  COMMENT "Copying the game into the bundle")
add_custom_target(game_resources ALL DEPENDS ${VESK_GAME_STAMP})
