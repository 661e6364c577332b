// SPDX-License-Identifier: GPL-3.0-or-later
// How the desktop recognises the running program: the icon of its window and the desktop
// entry it belongs to.
#pragma once

#include <QGuiApplication>

namespace quorvane {

// Gives every window the program's icon (the renderings the menu entry uses, built into the
// program so that a build run in place shows it too) and names the desktop entry, by which a
// Wayland compositor or a task bar finds the same name and icon as the menu.
void SetProgramIdentity(QGuiApplication& application);

}  // namespace quorvane
