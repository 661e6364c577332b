// SPDX-License-Identifier: GPL-3.0-or-later
// HomeFolder: $HOME when it is set and not empty, else the password database's entry, always
// with one trailing "/".
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "posix_file.h"

namespace quorvane {
namespace {

// Gives each test its own $HOME and puts the caller's back afterwards.
class HomeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME"); home != nullptr) {
      saved_ = home;
    }
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

  // The password database's home folder of the real user, when it is a plain folder text
  // without a trailing "/": then the answer is known without the code's own rule.
  static std::optional<std::string> PlainDatabaseHome() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr) {
      return std::nullopt;
    }
    const std::string home = entry->pw_dir;
    if (home.empty() || home.back() == '/') {
      return std::nullopt;
    }
    return home;
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(HomeFolderTest, HomeIsTakenWithOneTrailingSlash) {
  const struct {
    const char* home;
    const char* expected;
  } cases[] = {
      {"/home/anna", "/home/anna/"},
      {"/home/anna/", "/home/anna/"},
      {"/", "/"},
      {"/home/a b\tc", "/home/a b\tc/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home);
    ASSERT_EQ(::setenv("HOME", c.home, 1), 0);
    EXPECT_EQ(HomeFolder(), c.expected);
  }
}

TEST_F(HomeFolderTest, UnsetOrEmptyHomeFallsBackToThePasswordDatabase) {
  const std::optional<std::string> database = PlainDatabaseHome();
  if (!database) {
    GTEST_SKIP() << "no plain home folder in the password database";
  }
  ASSERT_EQ(::unsetenv("HOME"), 0);
  EXPECT_EQ(HomeFolder(), *database + "/");
  ASSERT_EQ(::setenv("HOME", "", 1), 0);
  EXPECT_EQ(HomeFolder(), *database + "/");
}

}  // namespace
}  // namespace quorvane
