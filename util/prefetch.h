// A hint to the processor that memory will be read soon, for passes whose
// next table entries are known a few steps ahead. Does nothing where the
// compiler has no such hint.
#ifndef VELMORA_UTIL_PREFETCH_H_
#define VELMORA_UTIL_PREFETCH_H_

namespace util {

inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace util

#endif  // VELMORA_UTIL_PREFETCH_H_
