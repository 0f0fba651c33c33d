/*
 * Holds process-wide dictionary state behind one mutex: the first engine opened loads the
 * dictionary from its folder, and later engines must name that same folder, with trailing
 * separators ignored. A count of open engines decides whether the default engine may load a folder
 * of its own. The keyword table is loaded once into a heap of its own and handed out to every
 * engine that shares it.
 */
#include "api/shared_resources.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "nlpe/dictionary_check.h"
#include "nlpe/nlpe.h"
#include "velmora.h"
#include "words/segmenter_seam.h"

namespace velmora {

namespace {

// The length of `folder` without trailing separators, so that "a/system"
// and "a/system/" name one folder.
size_t trimmedLength(const char* folder) {
  // The n > 1 test keeps a lone "/" intact; "a/system//" trims to 8 bytes.
  size_t n = std::strlen(folder);
  while (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) n--;
  return n;
}

// Path too long, folder missing and file missing all fall through to
// VELMORA_ERROR_DICTIONARY_MISSING.
int32_t codeOf(nlpe::DictionaryProblem problem) {
  switch (problem) {
    case nlpe::kOutOfMemory:
      return VELMORA_OUT_OF_MEMORY;
    case nlpe::kFileOtherVersion:
    case nlpe::kFileDamaged:
      return VELMORA_ERROR_DICTIONARY_DAMAGED;
    case nlpe::kFolderLoop:
    case nlpe::kFolderNoAccess:
    case nlpe::kFileLoop:
    case nlpe::kFileUnreadable:
      return VELMORA_ERROR_DICTIONARY_UNREADABLE;
    case nlpe::kPathTooLong:
    case nlpe::kFolderMissing:
    case nlpe::kFileMissing:
      break;
  }
  return VELMORA_ERROR_DICTIONARY_MISSING;
}

void put(const std::string& text, char* message, size_t capacity) {
  std::snprintf(message, capacity, "%s", text.c_str());
}

}  // namespace

SharedResources::SharedResources()
    : loaded_(false), openEngines_(0), keywordsTried_(false), keywordHeap_(nullptr) {
  folder_[0] = '\0';
  initIdfTable(&keywordTable_);
}

SharedResources::~SharedResources() {
  // The table lives in a heap of its own, released with it; its file is
  // unmapped first.
  if (keywordHeap_ != nullptr) {
    // The table is released before its heap is destroyed.
    if (idfLoaded(keywordTable_)) releaseIdfTable(keywordHeap_, &keywordTable_);
    heapDestroy(keywordHeap_);
  }
}

bool SharedResources::isLoadedFolder(const char* folder) const {
  size_t n = trimmedLength(folder);
  // Compares only the trimmed bytes of both folders, and is false until a dictionary has loaded.
  return loaded_ && n == trimmedLength(folder_) && std::strncmp(folder, folder_, n) == 0;
}

void SharedResources::remember(const char* folder) {
  std::snprintf(folder_, sizeof(folder_), "%s", folder);
  loaded_ = true;
}

int32_t SharedResources::openEngine(const char* folder, char* message, size_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loaded_ && !isLoadedFolder(folder)) {
    put(std::string("this process already uses the dictionary in ") + folder_ +
            "; every engine of a process shares one, so open engines with that folder "
            "(not " +
            folder + ")",
        message, capacity);
    return VELMORA_ERROR_DICTIONARY_IN_USE;
  }
  if (!loaded_) {
    // A failed load is diagnosed from the folder and the library's last error, so the message and
    // code name the cause.
    if (!loadDictionary(folder)) {
      nlpe::DictionaryProblem problem = nlpe::diagnoseFailedLoad(folder, NLPE_LastError());
      put(nlpe::describeDictionaryProblem(problem, folder), message, capacity);
      return codeOf(problem);
    }
    remember(folder);
  }
  // Counted only when the engine's folder is the loaded one.
  openEngines_++;
  return VELMORA_OK;
}

void SharedResources::closeEngine() {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unmatched close cannot drive the count below zero.
  if (openEngines_ > 0) openEngines_--;
}

bool SharedResources::loadForDefaultEngine(const char* folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  // While engines are open, only their folder is accepted; with none open, the default engine
  // loads and records any folder.
  if (openEngines_ > 0) return isLoadedFolder(folder);
  if (!loadDictionary(folder)) return false;
  remember(folder);
  return true;
}

const IdfTable* SharedResources::keywordTable(const char* folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Tried once whatever the outcome: a failed load is not tried again, and later calls get null.
  if (!keywordsTried_) {
    keywordsTried_ = true;
    keywordHeap_ = heapCreate();
    if (keywordHeap_ != nullptr && loadIdfTable(folder, keywordHeap_, &keywordTable_) != kIdfLoaded)
      initIdfTable(&keywordTable_);
  }
  return idfLoaded(keywordTable_) ? &keywordTable_ : nullptr;
}

}  // namespace velmora
