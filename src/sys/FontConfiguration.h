#pragma once
// Loads the system's font configuration on a thread of its own while the rest of the program
// starts, so that the first text measured finds it ready instead of reading it then.
#include <thread>

namespace sys {

class FontConfigurationLoader {
 public:
  FontConfigurationLoader();
  ~FontConfigurationLoader();
  FontConfigurationLoader(const FontConfigurationLoader&) = delete;
  FontConfigurationLoader& operator=(const FontConfigurationLoader&) = delete;

  // Returns once the configuration is loaded.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace sys
