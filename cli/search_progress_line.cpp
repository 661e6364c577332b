// SPDX-License-Identifier: GPL-3.0-or-later
// The line is drawn by a thread of its own that reads the counters ten times a second; the
// search never waits for it. Each draw is one write(): a carriage return, the text cut to the
// terminal's width (a wrapped line could not be rewritten in place), and an erase to the end
// of the line.
#include "search_progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "german_counts.h"

namespace quorvane {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);  // at most ten lines a second
constexpr const char* kErase = "\r\033[K";

// Bytes in binary units with one decimal and a decimal comma: "1,2 GiB".
std::string Bytes(double bytes) {
  static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 5) {
    bytes /= 1024.0;
    ++unit;
  }
  if (unit == 0) {
    return GroupedCount(static_cast<std::int64_t>(bytes)) + " B";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", bytes);
  std::string shown = text;
  if (const auto dot = shown.find('.'); dot != std::string::npos) {
    shown[dot] = ',';
  }
  return shown + " " + units[unit];
}

// Cuts text to at most columns characters (UTF-8), leaving the terminal's last column free.
std::string FitToTerminal(std::string text) {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) {
    return text;
  }
  const std::size_t room = size.ws_col - 1U;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == room) {
      text.resize(i);
      break;
    }
  }
  return text;
}

void WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      return;  // a terminal that takes nothing gets no line
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool WantSearchProgressLine(bool quiet) {
  return !quiet && ::isatty(STDERR_FILENO) == 1;
}

std::string WalkingText(std::int64_t files, std::int64_t folders) {
  return "Suche: " + FilesInFolders(files, folders);
}

std::string ComparingText(std::int64_t read, std::int64_t total, double bytesPerSecond) {
  std::string text = "Vergleich: " + Bytes(static_cast<double>(read));
  if (total > 0) {
    text += " von " + Bytes(static_cast<double>(total));
  }
  if (read > 0 && bytesPerSecond > 0) {
    text += ", " + Bytes(bytesPerSecond) + "/s";
  }
  return text;
}

SearchProgressLine::SearchProgressLine(const ScanProgress& progress, bool enabled)
    : progress_(progress) {
  if (enabled) {
    thread_ = std::thread([this] { Draw(); });
  }
}

SearchProgressLine::~SearchProgressLine() {
  Stop();
}

void SearchProgressLine::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::string SearchProgressLine::Text() {
  const auto read = [](const ScanProgress::Counter& c) {
    return c.load(std::memory_order_relaxed);
  };
  if (progress_.stage.load(std::memory_order_relaxed) == ScanProgress::Stage::kWalking) {
    return WalkingText(read(progress_.filesFound), read(progress_.foldersFound));
  }
  const auto now = std::chrono::steady_clock::now();
  if (!comparingSince_) {
    comparingSince_ = now;
  }
  const double seconds = std::chrono::duration<double>(now - *comparingSince_).count();
  const std::int64_t bytes = read(progress_.compareRead);
  return ComparingText(bytes, read(progress_.compareTotal),
                       seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0);
}

void SearchProgressLine::Draw() {
  std::unique_lock lock(mutex_);
  std::string shown;
  // The first line comes after one interval, so that a short search draws nothing.
  while (!wake_.wait_for(lock, kInterval, [this] { return stopping_; })) {
    const std::string text = FitToTerminal(Text());
    if (text != shown) {
      WriteAll("\r" + text + "\033[K");
      shown = text;
      drawn_ = true;
    }
  }
  if (drawn_) {
    WriteAll(kErase);
  }
}

}  // namespace quorvane
