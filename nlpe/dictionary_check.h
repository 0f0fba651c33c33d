// Telling a host why the dictionary in a folder did not load, and whether
// its user.dict was left out. Looks at the files from outside, by the same
// rules as the loader; it never loads them.
#ifndef NLPE_DICTIONARY_CHECK_H_
#define NLPE_DICTIONARY_CHECK_H_

#include <stdint.h>

#include <string>

namespace nlpe {

enum DictionaryProblem {
  kPathTooLong,       // the folder + "/nlpe.dict" exceeds the system's path limit
  kFolderLoop,        // the folder is a loop of symbolic links
  kFolderNoAccess,    // no permission to look into the folder (or one above it)
  kFolderMissing,     // nothing there, or not a folder
  kFileLoop,          // nlpe.dict is a loop of symbolic links
  kFileMissing,       // the folder has no nlpe.dict
  kFileUnreadable,    // nlpe.dict is not a regular file, or cannot be opened
  kFileOtherVersion,  // nlpe.dict was written for another version of NLPE
  kFileDamaged,       // nlpe.dict is there and readable: its contents failed
  kOutOfMemory,       // memory ran out while loading: the files may be sound
};

// The cause of a failed load from `folder` (UTF-8), checked in the order
// of the enum; the first that holds is the answer. Call it only after a
// load failed: a sound dictionary reads as damaged.
DictionaryProblem diagnoseDictionary(const std::string& folder);

// The same after a failed Dict_Init whose NLPE_LastError() is `lastError`:
// memory that ran out is named as such, not as a damaged file.
DictionaryProblem diagnoseFailedLoad(const std::string& folder, int32_t lastError);

// Why NLPE_LoadUserDict failed, from NLPE_LastError(): "not found", ...
const char* describeLoadError(int32_t lastError);

// One line naming the cause and the folder (or file) that was tried.
std::string describeDictionaryProblem(DictionaryProblem problem, const std::string& folder);

// Why folder/user.dict is left out by a load that succeeded ("not a regular
// file", "a loop of symbolic links", "cannot be read", "larger than 64 MB"),
// or empty when it is absent or used.
std::string userDictionaryProblem(const std::string& folder);

}  // namespace nlpe

#endif  // NLPE_DICTIONARY_CHECK_H_
