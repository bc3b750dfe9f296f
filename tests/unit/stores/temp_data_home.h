#pragma once
// Points XDG_DATA_HOME at a fresh temporary folder for one test, so the
// stores never touch the real data folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/data_dirs.h"

namespace pelura::testing {

class TempDataHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pelura-stores-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    saved_xdg_ = env("XDG_DATA_HOME");
    saved_home_ = env("HOME");
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    data = *app_data_dir();
  }
  void TearDown() override {
    restore("XDG_DATA_HOME", saved_xdg_);
    restore("HOME", saved_home_);
    std::filesystem::remove_all(root);
  }

  // As if neither XDG_DATA_HOME nor HOME were set.
  void forget_data_folder() {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
  }

  std::filesystem::path file(const std::string& name) const { return data / name; }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(data);
    std::ofstream(file(name), std::ios::binary) << text;
  }
  std::optional<std::string> read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A real file or folder under the temporary root, for paths that must exist.
  std::string make_file(const std::string& name) const {
    auto p = root / "files" / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p.string();
  }

  std::filesystem::path root;
  std::filesystem::path data;

 private:
  static std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  std::optional<std::string> saved_xdg_;
  std::optional<std::string> saved_home_;
};

}  // namespace pelura::testing
