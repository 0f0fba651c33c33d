#include "platform/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace velmora {

#ifdef _WIN32

FILE* openRegularFile(const char* path, OpenResult* result, int64_t* size) {
  // Windows has no FIFOs in folders; refusing what is not a regular file
  // after opening it is enough.
  FILE* f = fopen(path, "rb");
  if (f == nullptr) {
    *result = errno == ENOENT ? kNoFile : kCannotOpen;
    return nullptr;
  }
  struct _stati64 info;
  if (_fstati64(_fileno(f), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    fclose(f);
    *result = kNotRegular;
    return nullptr;
  }
  *size = info.st_size;
  *result = kOpened;
  return f;
}

#else

FILE* openRegularFile(const char* path, OpenResult* result, int64_t* size) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer. It changes nothing for a regular file.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *result = errno == ENOENT || errno == ENOTDIR ? kNoFile : kCannotOpen;
    return nullptr;
  }
  // From here fclose closes the descriptor. Only a FILE that cannot be had
  // (out of memory) leaves it open.
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    *result = kCannotOpen;
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    fclose(f);
    *result = kNotRegular;
    return nullptr;
  }
  *size = static_cast<int64_t>(info.st_size);
  *result = kOpened;
  return f;
}

#endif

}  // namespace velmora
