#include "cli/job/engine.h"

#include "cli/job/segmenter_setup.h"
#include "cli/system/host.h"
#include "cli/system/note.h"
#include "nlpe/dictionary_check.h"
#include "nlpe/nlpe.h"

namespace velmora_cli {

Engine openEngine(std::string* error, bool warnings) {
  std::string dictionary = dictionaryDirectory();
  if (dictionary.empty()) {
    *error =
        "cannot find the folder of the velmora executable, where the dictionary folder "
        "'system' must be";
    return nullptr;
  }
  // A worker's load must not repeat the skipped lines the parent named.
  if (!warnings) stopLineReports();
  // The folder as the library's file functions open it; where it cannot be
  // spelled so, the library's own search finds the same one or says why not.
  std::string narrow = libraryDictionaryDirectory();
  VelmoraEngine* opened = nullptr;
  int32_t code = Velmora_Open(narrow.empty() ? nullptr : narrow.c_str(), VELMORA_GBK, &opened);
  if (code != VELMORA_OK) {
    bool dictionaryFailed =
        code == VELMORA_ERROR_DICTIONARY_MISSING || code == VELMORA_ERROR_DICTIONARY_UNREADABLE ||
        code == VELMORA_ERROR_DICTIONARY_DAMAGED ||
        (code == VELMORA_OUT_OF_MEMORY && NLPE_LastError() == NLPE_ERROR_NO_MEMORY);
    if (!dictionaryFailed) {
      *error =
          std::string("cannot open an engine of the library: ") + Velmora_ErrorMessage(nullptr);
      return nullptr;
    }
    // The segmenter's own account of the load, in the words of every host.
    nlpe::DictionaryProblem problem = nlpe::diagnoseFailedLoad(dictionary, NLPE_LastError());
    *error = nlpe::describeDictionaryProblem(problem, dictionary);
    if (problem != nlpe::kOutOfMemory)
      *error +=
          " (the dictionary folder is VELMORA_DICT_DIR when set, else 'system' beside the "
          "executable; rebuild or reinstall)";
    return nullptr;
  }
  std::string leftOut = warnings ? nlpe::userDictionaryProblem(dictionary) : std::string();
  if (!leftOut.empty()) {
    warn("user.dict in " + dictionary + " left out: " + leftOut);
  }
  return Engine(opened);
}

}  // namespace velmora_cli
