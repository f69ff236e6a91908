# The game's core figures (included by bench/CMakeLists.txt).
add_executable(game_bench ${CMAKE_CURRENT_LIST_DIR}/game_bench.cpp)
target_link_libraries(game_bench PRIVATE emblem_app emblem_test_support)
target_compile_definitions(game_bench PRIVATE
  EMBLEM_BINARY="$<TARGET_FILE:emblem>"
  EMBLEM_DEFAULT_CATALOGUE="${EMBLEM_DEFAULT_CATALOGUE}"
  EMBLEM_DATA_DIR="${EMBLEM_DATA_DIR}"
  EMBLEM_GENERATED_DATA_DIR="${EMBLEM_GENERATED_DATA_DIR}")
add_dependencies(game_bench emblem)
