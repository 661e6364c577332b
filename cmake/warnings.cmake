# SPDX-License-Identifier: GPL-3.0-or-later
# The project's warning flags, on an interface target that each of its own targets links, so
# that nothing else built here (or a project including this one) inherits them.
add_library(quorvane_warnings INTERFACE)
target_compile_options(quorvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  $<$<BOOL:${QUORVANE_WERROR}>:-Werror>)

# GCC 12 at -O3 reports -Wrestrict inside libstdc++'s std::string code where nothing overlaps
# (GCC bug 105329, fixed in GCC 13). Only that compiler in that build type is spared; Debug and
# RelWithDebInfo builds still check -Wrestrict on the same code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quorvane_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()

# Conversions that can change a value (narrowing, signed to unsigned and back), for the code that
# handles sizes, offsets and positions: the core and the command line. Qt's own int-based
# interfaces would make them noise in the window's code.
add_library(quorvane_conversion_warnings INTERFACE)
target_compile_options(quorvane_conversion_warnings INTERFACE -Wconversion -Wsign-conversion)
