# SPDX-License-Identifier: GPL-3.0-or-later
# The name and version printed by --version, taken from the project() call, and the desktop id.
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvane_version.h.in
               ${PROJECT_BINARY_DIR}/generated/quorvane_version.h @ONLY)
add_library(quorvane_version INTERFACE)
target_include_directories(quorvane_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
