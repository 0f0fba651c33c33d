// Opening the dictionary's files: regular files only, and never a wait on a
// FIFO or a device put where a file should be.
#ifndef VELMORA_PLATFORM_REGULAR_FILE_H_
#define VELMORA_PLATFORM_REGULAR_FILE_H_

#include <stdint.h>
#include <stdio.h>

namespace velmora {

enum OpenResult {
  kOpened,
  kNoFile,      // nothing by that name (or a folder on the way is missing)
  kNotRegular,  // a folder, FIFO, socket or device
  kCannotOpen,  // there, but the system refuses it (permissions, ...)
};

// Opens `path` (narrow, as fopen takes it) for reading in binary mode when
// it is a regular file, and gives its size in *size. Null otherwise, with
// the reason in *result. A FIFO is opened without blocking and refused.
FILE* openRegularFile(const char* path, OpenResult* result, int64_t* size);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_REGULAR_FILE_H_
