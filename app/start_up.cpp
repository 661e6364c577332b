// SPDX-License-Identifier: GPL-3.0-or-later
// The display check. Qt picks its platform from "-platform NAME" or QT_QPA_PLATFORM and
// otherwise uses xcb (or wayland when only WAYLAND_DISPLAY is set); only the xcb case can be
// tested cheaply here, by opening and closing one X connection.
#include "start_up.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quorvane {
namespace {

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The platform asked for on the command line or in the environment, without its options.
std::string RequestedPlatform(int argc, char** argv) {
  std::string platform = EnvText("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      platform = argv[i + 1];
    }
  }
  return platform.substr(0, platform.find(':'));
}

bool CanConnectToX(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) {
    xcb_disconnect(connection);
  }
  return ok;
}

}  // namespace

std::optional<std::string> DisplayProblem(int argc, char** argv) {
  const std::string platform = RequestedPlatform(argc, argv);
  if (!platform.empty() && platform != "xcb") {
    return std::nullopt;  // Qt reports its own failure for platforms it was told to use
  }
  const std::string display = EnvText("DISPLAY");
  const bool maybeWayland = platform.empty() && !EnvText("WAYLAND_DISPLAY").empty();
  if (display.empty()) {
    if (maybeWayland) {
      return std::nullopt;
    }
    return std::string("Keine grafische Anzeige verfügbar (DISPLAY ist nicht gesetzt).");
  }
  if (CanConnectToX(display) || maybeWayland) {
    return std::nullopt;
  }
  return "Keine grafische Anzeige verfügbar (keine Verbindung zu DISPLAY=" + display + ").";
}

}  // namespace quorvane
