# Language standard and warnings shared by every target of the project.
add_library(pellmoor_settings INTERFACE)
target_compile_features(pellmoor_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(pellmoor_settings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                                             -Wold-style-cast>
  $<$<CXX_COMPILER_ID:MSVC>:/W4 /utf-8>)
if(PELLMOOR_WERROR)
  target_compile_options(pellmoor_settings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Werror>
    $<$<CXX_COMPILER_ID:MSVC>:/WX>)
endif()
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
