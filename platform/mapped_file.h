// A file's bytes mapped read-only into memory, shared with every process
// that maps the same file: the dictionary and the keyword table are read in
// place, never copied.
//
// A mapped file must be replaced by a new file (written beside it and
// renamed over it, as installers do), never rewritten in place: on POSIX
// systems a process that maps it would see the new bytes, or fail on pages
// past a shortened end. Windows refuses to change a mapped file.
#ifndef VELMORA_PLATFORM_MAPPED_FILE_H_
#define VELMORA_PLATFORM_MAPPED_FILE_H_

#include <stddef.h>
#include <stdint.h>

namespace velmora {

enum MapResult {
  kMapped,
  kMapNoFile,      // nothing by that name
  kMapNotRegular,  // a folder, FIFO, socket or device
  kMapCannotOpen,  // there, but the system refuses to open it
  kMapTooLarge,    // larger than the caller's limit
  kMapFailed,      // the system could not map it (address space, memory)
};

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the regular file `path` (narrow, as fopen takes it) when it holds
  // at most `maxSize` bytes, replacing any earlier mapping. An empty file
  // maps to size() 0 and a non-null data().
  MapResult map(const char* path, uint64_t maxSize);
  void unmap();

  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  void* view_ = nullptr;  // what the system mapped; null for an empty file
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_MAPPED_FILE_H_
