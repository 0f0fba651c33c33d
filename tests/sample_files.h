// A file's bytes, whole, for tests that read the sample documents.
#ifndef VELMORA_TESTS_SAMPLE_FILES_H_
#define VELMORA_TESTS_SAMPLE_FILES_H_

#include <cstdio>
#include <string>

// The bytes of `path`; empty when it cannot be read.
inline std::string readFileBytes(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

#endif  // VELMORA_TESTS_SAMPLE_FILES_H_
