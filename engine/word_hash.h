// Slots of the word table's probe walk: Bob Jenkins' lookup2 hash over the
// word's bytes read as signed values, with signed 32-bit accumulators and
// arithmetic right shifts. Results are bit-exact on every platform.
#ifndef VELMORA_ENGINE_WORD_HASH_H_
#define VELMORA_ENGINE_WORD_HASH_H_

#include <cstdint>

namespace velmora {

// First slot of the walk for the NUL-terminated `word`. `tableSize` is a
// power of two; the result lies in [0, tableSize).
int32_t wordHash(const char* word, int32_t tableSize);

// The slot after `previousSlot` on the walk of `word`.
int32_t wordRehash(const char* word, int32_t previousSlot, int32_t tableSize);

// The same for a word of `length` bytes (no NUL among them), when the
// caller knows its length.
int32_t wordHashOfLength(const char* word, int32_t length, int32_t tableSize);
int32_t wordRehashOfLength(const char* word, int32_t length, int32_t previousSlot,
                           int32_t tableSize);

}  // namespace velmora

#endif  // VELMORA_ENGINE_WORD_HASH_H_
