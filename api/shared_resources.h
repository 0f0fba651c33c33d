// What every engine of a process shares: the segmentation dictionary, which
// the segmenter keeps once per process, and the keyword table. Both are loaded
// once and then only read, so engines on different threads use them without a
// lock; the lock here is taken only to open or close an engine, to load, and
// to fetch the keyword table once per engine.
//
// The dictionary can be loaded again (Velmora_Initialize does so at every
// call) only while no engine handle is open: a load must not run while
// another thread cuts.
#ifndef VELMORA_API_SHARED_RESOURCES_H_
#define VELMORA_API_SHARED_RESOURCES_H_

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/exe_path.h"
#include "platform/heap.h"
#include "words/idf_table.h"

namespace velmora {

class SharedResources {
 public:
  SharedResources();
  ~SharedResources();
  SharedResources(const SharedResources&) = delete;
  SharedResources& operator=(const SharedResources&) = delete;

  // Counts one more open engine whose dictionary is in `folder`, loading it
  // when the process has none yet. VELMORA_OK, or a code with a sentence in
  // `message` (`capacity` bytes): the load failed, or another folder's
  // dictionary is in use.
  int32_t openEngine(const char* folder, char* message, size_t capacity);
  // Counts one engine fewer. The dictionary stays loaded.
  void closeEngine();

  // The default engine's load (every Velmora_Initialize): the dictionary
  // is loaded again, as before handles existed, unless engine handles are
  // open; then the call succeeds only when `folder` is the one they share.
  bool loadForDefaultEngine(const char* folder);

  // The keyword table of `folder`, loaded by the first caller; null when it
  // is missing, damaged or its memory cannot be had (not tried again).
  const IdfTable* keywordTable(const char* folder);

 private:
  // Whether the loaded dictionary came from `folder`. Called locked.
  bool isLoadedFolder(const char* folder) const;
  void remember(const char* folder);

  std::mutex mutex_;
  bool loaded_;
  char folder_[kPathBufferSize];
  int32_t openEngines_;
  bool keywordsTried_;
  HeapHandle keywordHeap_;
  IdfTable keywordTable_;
};

}  // namespace velmora

#endif  // VELMORA_API_SHARED_RESOURCES_H_
