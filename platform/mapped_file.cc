/*
 * Maps a file read-only with one body for Windows and one for POSIX. Each map() first drops any
 * earlier mapping, then opens the path and refuses anything but a regular file within the caller's
 * limit. It closes the file handle before returning, because the view outlives it. An empty file
 * is not mapped at all. On any failure data_ stays null and size_ stays 0.
 */
#include "platform/mapped_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {
// One static byte gives an empty file a non-null data(); unmap never releases it because view_
// stays null.
const unsigned char kEmpty[1] = {0};
}  // namespace

#ifdef _WIN32

MapResult MappedFile::map(const char* path, uint64_t maxSize) {
  unmap();
  // FILE_SHARE_DELETE lets another process delete the file, or rename a new one over it, while it
  // is open here.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? kMapNoFile : kMapCannotOpen;
  }
  LARGE_INTEGER size;
  MapResult r = kMapped;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    r = kMapNotRegular;
  } else if (static_cast<uint64_t>(size.QuadPart) > maxSize ||
             static_cast<uint64_t>(size.QuadPart) > SIZE_MAX) {
    // The SIZE_MAX test matters where size_t is 32 bits: a 5 GB file still cannot be addressed,
    // even under a larger maxSize, and gives kMapTooLarge.
    r = kMapTooLarge;
  } else if (size.QuadPart == 0) {
    data_ = kEmpty;
  } else {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
      r = kMapFailed;
    } else {
      view_ = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      CloseHandle(mapping);  // the view keeps the mapping
      if (view_ == nullptr) {
        r = kMapFailed;
      } else {
        data_ = static_cast<const unsigned char*>(view_);
        size_ = static_cast<size_t>(size.QuadPart);
      }
    }
  }
  CloseHandle(file);
  return r;
}

void MappedFile::unmap() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  view_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

#else

MapResult MappedFile::map(const char* path, uint64_t maxSize) {
  unmap();
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kMapNoFile : kMapCannotOpen;
  struct stat info;
  MapResult r = kMapped;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    r = kMapNotRegular;
  } else if (static_cast<uint64_t>(info.st_size) > maxSize ||
             static_cast<uint64_t>(info.st_size) > SIZE_MAX) {
    r = kMapTooLarge;
  } else if (info.st_size == 0) {
    data_ = kEmpty;
  } else {
    const size_t size = static_cast<size_t>(info.st_size);
    // Populated at once: every page is read by the checks that follow.
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    // The mapping stays valid after fd is closed below, and a private read-only mapping never
    // writes back to the file.
    void* p = mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (p == MAP_FAILED) {
      r = kMapFailed;
    } else {
      view_ = p;
      data_ = static_cast<const unsigned char*>(p);
      size_ = size;
    }
  }
  close(fd);
  return r;
}

void MappedFile::unmap() {
  // munmap needs the mapped length, which is why size_ is set only together with view_.
  if (view_ != nullptr) munmap(view_, size_);
  view_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

#endif

}  // namespace velmora
