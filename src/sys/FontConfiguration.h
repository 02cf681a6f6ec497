#pragma once
// Makes the font configuration current on a thread of its own while the rest of the program
// starts, so that the first text measured finds it ready instead of reading it then.
//
// The configuration is built in memory from the few font files the menu draws its texts in:
// reading the system's configuration (dozens of XML files and every font directory's cache)
// costs about 28 M instructions, and every program that shows text pays it. Built in code it
// stays this process's own: a started program reads the system's configuration as usual.
// Where one of those files is missing, the system's configuration is loaded instead.
#include <string>
#include <thread>
#include <vector>

namespace sys {

// The files of the three families the menu's fonts are drawn in (regular faces only).
const std::vector<std::string>& MenuFontFiles();

class FontConfigurationLoader {
 public:
  // `files` empty: the system's configuration.
  explicit FontConfigurationLoader(std::vector<std::string> files = MenuFontFiles());
  ~FontConfigurationLoader();
  FontConfigurationLoader(const FontConfigurationLoader&) = delete;
  FontConfigurationLoader& operator=(const FontConfigurationLoader&) = delete;

  // Returns once a configuration is current; tells whether it is the menu's own.
  bool Wait();

 private:
  bool own_ = false;  // set by the thread, so initialised before it starts
  std::thread thread_;
};

}  // namespace sys
