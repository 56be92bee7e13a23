# Resource table and the parsers for dialog templates and icon images.
# Included from this folder's CMakeLists.txt.
add_library(tabrelo_win_resources STATIC
  ${CMAKE_CURRENT_LIST_DIR}/resource_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_template.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_image.cpp
)
# Headers are included as "platform/win/...".
target_include_directories(tabrelo_win_resources PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
tabrelo_warnings(tabrelo_win_resources)
