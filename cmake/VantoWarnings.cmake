# SPDX-License-Identifier: Apache-2.0
# The project's warnings. They are errors where the project's own presets and CI
# ask for it (VANTO_WARNINGS_AS_ERRORS=ON), never forced on a user's build.
option(VANTO_WARNINGS_AS_ERRORS "Treat the project's warnings as errors" OFF)

function(vanto_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual
    -Wformat=2 -Wundef
    $<$<BOOL:${VANTO_WARNINGS_AS_ERRORS}>:-Werror>
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual>)
endfunction()
