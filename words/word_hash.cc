/*
 * Out-of-line entry points to the inline word hash: the NUL-terminated forms measure the word
 * first, and every rehash seeds c with the previous slot and scrambles a, b and c before the final
 * mix.
 */
#include "words/word_hash.h"

#include <cstdint>

namespace velmora {

namespace {

using word_hash_detail::hashWord;

// Counts the bytes before the word's NUL; an empty word gives 0, which hashWord still hashes.
int32_t lengthOf(const char* word) {
  int32_t length = 0;
  while (word[length] != '\0') length++;
  return length;
}

}  // namespace

int32_t wordHash(const char* word, int32_t tableSize) {
  return hashWord(word, lengthOf(word), 0, false, tableSize);
}

int32_t wordRehash(const char* word, int32_t previousSlot, int32_t tableSize) {
  // The previous slot becomes c's starting value, so each step of the walk depends only on the
  // word and the slot before.
  return hashWord(word, lengthOf(word), static_cast<uint32_t>(previousSlot), true, tableSize);
}

int32_t wordRehashOfLength(const char* word, int32_t length, int32_t previousSlot,
                           int32_t tableSize) {
  return hashWord(word, length, static_cast<uint32_t>(previousSlot), true, tableSize);
}

}  // namespace velmora
