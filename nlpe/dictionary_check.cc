/*
 * Looks at a dictionary folder and its nlpe.dict from outside to name why a load failed, then
 * turns that answer into a one-line message. diagnoseDictionary tries the steps in a fixed order:
 * path length, then the folder, then the file's type and readability, then its header version. The
 * first step that fails is the answer. diagnoseFailedLoad puts running out of memory ahead of all
 * of them. userDictionaryProblem reuses the same inspect step on user.dict and adds a size limit.
 */
#include "nlpe/dictionary_check.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "nlpe/dictionary.h"
#include "nlpe/nlpe.h"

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

// inspect's answer for one path. kTooLong, kLoop and kNoAccess come only from an error of the
// status look; the others come from the file type or an open attempt.
enum FileState { kAbsent, kNotRegular, kUnreadable, kReadable, kTooLong, kLoop, kNoAccess };

// What a failed look at a path says, or kReadable when it did not fail.
FileState lookFailure(const std::error_code& ec) {
  if (ec == std::errc::filename_too_long) return kTooLong;
  if (ec == std::errc::too_many_symbolic_link_levels) return kLoop;
  if (ec == std::errc::permission_denied) return kNoAccess;
  // Any other error, not-found included, maps to kReadable, so the caller goes on to judge the
  // returned file type.
  return kReadable;
}

// What a file is, without opening anything but a regular file (opening a
// FIFO could wait).
FileState inspect(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // A not-found error passes this test, because fs::status still returns file_type::not_found for
  // it, and the next test turns that into kAbsent.
  if (ec && lookFailure(ec) != kReadable) return lookFailure(ec);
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
  // Checked before the disk is touched, on the native path plus its terminator. On Linux, a
  // 4090-byte folder plus "/nlpe.dict" (10 bytes) makes 4100 + 1 > 4096.
  if (main.native().size() + 1 > kPathLimit) return kPathTooLong;
  std::error_code ec;
  bool isFolder = fs::is_directory(dir, ec);
  // Only errors that describe the folder stop here. Any other error leaves isFolder false and ends
  // in kFolderMissing.
  switch (ec ? lookFailure(ec) : kReadable) {
    case kTooLong:
      return kPathTooLong;
    case kLoop:
      return kFolderLoop;
    case kNoAccess:
      return kFolderNoAccess;
    default:
      break;
  }
  if (!isFolder) return kFolderMissing;
  switch (inspect(main)) {
    case kTooLong:
      return kPathTooLong;
    case kLoop:
      return kFileLoop;
    case kNoAccess:
      return kFolderNoAccess;  // the folder cannot be searched
    case kAbsent:
      return kFileMissing;
    case kNotRegular:
    case kUnreadable:
      return kFileUnreadable;
    case kReadable:
      break;
  }
  // Zeroed so a short read leaves no stale bytes for dictionaryFileVersion. A short read or a
  // version of 0 counts as damaged, not as another version.
  unsigned char header[kHeaderSize] = {0};
  std::ifstream in(main, std::ios::binary);
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const uint32_t version = dictionaryFileVersion(header);
  if (in.gcount() == static_cast<std::streamsize>(sizeof header) && version != 0 &&
      version != kFileVersion)
    return kFileOtherVersion;
  // Also reached when the version matches. This is called only after a failed load, so a
  // current-format file is judged damaged.
  return kFileDamaged;
}

DictionaryProblem diagnoseFailedLoad(const std::string& folder, int32_t lastError) {
  // Only the memory error overrides the look at the files; every other error code is diagnosed
  // from disk.
  if (lastError == NLPE_ERROR_NO_MEMORY) return kOutOfMemory;
  return diagnoseDictionary(folder);
}

const char* describeLoadError(int32_t lastError) {
  switch (lastError) {
    case NLPE_ERROR_NOT_FOUND:
      return "not found";
    case NLPE_ERROR_UNREADABLE:
      return "cannot be read (not a regular file, or no permission)";
    case NLPE_ERROR_TOO_LARGE:
      return "larger than 64 MB";
    case NLPE_ERROR_NO_MEMORY:
      return "out of memory";
    default:
      return "cannot be used";
  }
}

std::string describeDictionaryProblem(DictionaryProblem problem, const std::string& folder) {
  switch (problem) {
    case kPathTooLong:
      return "dictionary folder path too long for this system: " + folder;
    case kFolderLoop:
      return "dictionary folder is a loop of symbolic links: " + folder;
    case kFolderNoAccess:
      return "no permission to read the dictionary folder: " + folder;
    case kFolderMissing:
      return "dictionary folder not found: " + folder;
    case kFileLoop:
      return "could not load its dictionary from " + folder + ": " + join(folder, kMainFile) +
             " is a loop of symbolic links";
    case kOutOfMemory:
      return "ran out of memory while loading its dictionary from " + folder +
             " (the files may be sound; free memory and retry)";
    case kFileMissing:
      // Names only the file, not its joined path as the other file messages do.
      return "could not load its dictionary from " + folder + ": " + kMainFile + " is missing";
    case kFileUnreadable:
      return "could not load its dictionary from " + folder + ": " + join(folder, kMainFile) +
             " cannot be read (not a regular file, or no permission)";
    case kFileOtherVersion:
      return "could not load its dictionary from " + folder + ": " + join(folder, kMainFile) +
             " was written for another version of NLPE (this one reads format " +
             std::to_string(kFileVersion) + ")";
    case kFileDamaged:
      break;
  }
  // kFileDamaged, and any value outside the enum, fall out of the switch to this message.
  return "could not load its dictionary from " + folder + ": " + join(folder, kMainFile) +
         " is damaged";
}

std::string userDictionaryProblem(const std::string& folder) {
  fs::path user = fs::u8path(folder) / "user.dict";
  // A too-long path and missing permission both read as "cannot be read" here. An absent file is
  // no problem and gives an empty string.
  switch (inspect(user)) {
    case kAbsent:
      return std::string();
    case kNotRegular:
      return "not a regular file";
    case kLoop:
      return "a loop of symbolic links";
    case kUnreadable:
    case kTooLong:
    case kNoAccess:
      return "cannot be read";
    case kReadable:
      break;
  }
  std::error_code ec;
  // The size is read only once inspect has shown a readable regular file.
  uintmax_t size = fs::file_size(user, ec);
  if (ec) return "cannot be read";
  // The comparison is strict, so a file of exactly kMaxUserDictSize bytes passes.
  if (size > static_cast<uintmax_t>(kMaxUserDictSize)) return "larger than 64 MB";
  return std::string();
}

}  // namespace nlpe
