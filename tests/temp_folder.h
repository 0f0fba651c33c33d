// A folder of one test's own in the system's temporary folder, removed with
// everything in it when the object goes. Its name is new: creating a folder
// that already exists fails, so tests of several builds run at once on one
// machine never write into each other's files (mkdtemp, on every system).
#ifndef VELMORA_TESTS_TEMP_FOLDER_H_
#define VELMORA_TESTS_TEMP_FOLDER_H_

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace velmora {

class TempFolder {
 public:
  // `prefix` starts the folder's name; path() is empty when no folder could
  // be made.
  explicit TempFolder(const std::string& prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::random_device entropy;
    std::mt19937_64 names((static_cast<uint64_t>(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < 100; attempt++) {
      std::filesystem::path candidate = base / (prefix + "." + std::to_string(names()));
      if (std::filesystem::create_directory(candidate, ec)) {
        folder = candidate;
        return;
      }
    }
  }
  ~TempFolder() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return folder; }

 private:
  std::filesystem::path folder;
};

}  // namespace velmora

#endif  // VELMORA_TESTS_TEMP_FOLDER_H_
