#include "nlpe/dictionary_check.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "nlpe/dictionary.h"

namespace nlpe {

namespace fs = std::filesystem;

namespace {

// Longest path the loader can open, terminator included: MAX_PATH on
// Windows (narrow paths), PATH_MAX elsewhere.
#ifdef _WIN32
const size_t kPathLimit = 260;
#else
const size_t kPathLimit = 4096;
#endif

const char kMainFile[] = "nlpe.dict";

enum FileState { kAbsent, kNotRegular, kUnreadable, kReadable, kTooLong };

// What a file is, without opening anything but a regular file (opening a
// FIFO could wait).
FileState inspect(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec == std::errc::filename_too_long) return kTooLong;
  if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none)
    return kAbsent;
  if (status.type() != fs::file_type::regular) return kNotRegular;
  std::ifstream in(path, std::ios::binary);
  return in.is_open() ? kReadable : kUnreadable;
}

std::string join(const std::string& folder, const char* name) {
  return (fs::u8path(folder) / name).u8string();
}

}  // namespace

DictionaryProblem diagnoseDictionary(const std::string& folder) {
  fs::path dir = fs::u8path(folder);
  fs::path main = dir / kMainFile;
  if (main.native().size() + 1 > kPathLimit) return kPathTooLong;
  std::error_code ec;
  bool isFolder = fs::is_directory(dir, ec);
  if (ec == std::errc::filename_too_long) return kPathTooLong;
  if (!isFolder) return kFolderMissing;
  switch (inspect(main)) {
    case kTooLong:
      return kPathTooLong;
    case kAbsent:
      return kFileMissing;
    case kNotRegular:
    case kUnreadable:
      return kFileUnreadable;
    case kReadable:
      break;
  }
  return kFileDamaged;
}

std::string describeDictionaryProblem(DictionaryProblem problem, const std::string& folder) {
  switch (problem) {
    case kPathTooLong:
      return "dictionary folder path too long for this system: " + folder;
    case kFolderMissing:
      return "dictionary folder not found: " + folder;
    case kFileMissing:
      return "could not load its dictionary from " + folder + ": " + kMainFile + " is missing";
    case kFileUnreadable:
      return "could not load its dictionary from " + folder + ": " + join(folder, kMainFile) +
             " cannot be read (not a regular file, or no permission)";
    case kFileDamaged:
      break;
  }
  return "could not load its dictionary from " + folder + ": " + join(folder, kMainFile) +
         " is damaged";
}

std::string userDictionaryProblem(const std::string& folder) {
  fs::path user = fs::u8path(folder) / "user.dict";
  switch (inspect(user)) {
    case kAbsent:
      return std::string();
    case kNotRegular:
      return "not a regular file";
    case kUnreadable:
    case kTooLong:
      return "cannot be read";
    case kReadable:
      break;
  }
  std::error_code ec;
  uintmax_t size = fs::file_size(user, ec);
  if (ec) return "cannot be read";
  if (size > static_cast<uintmax_t>(kMaxUserDictSize)) return "larger than 64 MB";
  return std::string();
}

}  // namespace nlpe
