// The dictionary: a trie of GBK words with log probabilities and
// part-of-speech tags, an optional user-word trie layered over it, the
// character HMM tables and the part-of-speech HMM.
//
// nlpe.dict (written by build_dict.py) holds every table in the form the cut
// reads it, and loading maps the file read-only and checks it: nothing is
// built at load, and every process on the machine shares the same pages.
// All numbers are little-endian; every section starts at a multiple of 64
// bytes from the start of the file, padded with zeros.
//   header, 64 bytes:
//     0  char[8]  magic "NLPEDICT"       32 double  log of the frequency total
//     8  u32      version (4)            40 u32     number of words
//     12 u32      header size (64)       44 u32     regional node count R
//     16 u32      character count        48 u32     main child buckets Bm
//                 (kCharCount)           52 u32     regional child buckets Br
//     20 u32      main node count N      56 u32     tag count G (at most 256)
//                                        60..63     zero
//     24 u32      file size in bytes
//     28 u32      fileChecksum (checksum.h) of the whole file, this field
//                 taken as zero
//   the main trie:
//     u32[kCharCount]     root: node of each first character, 0 = none
//     Node[N]             trie nodes; node 0 is unused
//     Node[kCharCount]    rootNodes (Trie)
//     ChildBucket[Bm]     childIndex (Trie), Bm a power of two
//   f32[4]                HMM start log probabilities, states B M E S
//   f32[16]               HMM transitions [from * 4 + to]
//   f32[kCharCount * 4]   HMM emissions [character index * 4 + state]
//   u16[kCharCount]       fold: the character each one is looked up as (its
//                         simplified form; itself when it has none)
//   the regional trie, laid out like the main one (R nodes, Br buckets):
//                         folded forms of traditional and Taiwan and Hong Kong
//                         words the main trie lacks, for runs that fold
//   char[G][8]            tag names, NUL-padded ASCII letters; tag 0 is ""
//   u8[N], u8[R]          the tag of the word ending at each main and regional
//                         node (0: none)
//   the part-of-speech HMM (jieba's posseg), states numbered in the order of
//   their (position, tag) names, which decides ties:
//     u32 S, u32 T, u32 E, zeros to 64 bytes
//     u8[S] tag, u8[S] position (0..3: B M E S), f64[S] start
//     u32[S + 1] first predecessor of each state, u16[T] predecessor,
//     f64[T] transition log probability (predecessors in increasing order)
//     u32[kCharCount + 1] first emission of each character, u16[E] state
//     (kPosListed: the character's state list names it; a character
//     without such a state may take any), f64[E] emission log probability
#ifndef NLPE_DICTIONARY_H_
#define NLPE_DICTIONARY_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "platform/mapped_file.h"

namespace nlpe {

// One trie node = one character of a word. The children of a node are
// contiguous, sorted by code, and stored after their parent.
struct Node {
  uint32_t firstChild;
  uint16_t childCount;
  uint16_t code;  // GBK index of this character
  float logp;     // log(freq / total) if a word ends here, else kNonWord
};
static_assert(sizeof(Node) == 12, "Node is a file record");

constexpr float kNonWord = 1.0f;
constexpr float kDeleted = 2.0f;  // user trie: a word the user removed (frequency 0)
constexpr uint32_t kFileVersion = 4;
constexpr size_t kHeaderSize = 64;

// A node below the first character with more children than this finds
// them through the child index; fewer are scanned, as they share a cache
// line or two. The first character's children are always indexed: that
// step is taken at every position of a run.
constexpr uint32_t kScannedChildren = 4;

// The child index is a hash table of buckets of four children, one cache
// line each, keyed by (parent's firstChild, code). A bucket holds copies of
// its children's fields, side by side by kind, so that a step down reads
// one line and compares its four keys at once. A child whose bucket is full
// goes to the next bucket with room, and every full bucket it passed is
// marked kOverflowed on its first key.
constexpr uint32_t kSlotsPerBucket = 4;
constexpr uint32_t kOverflowed = 0x80000000u;
struct alignas(64) ChildBucket {
  uint32_t parentFirst[kSlotsPerBucket];  // 0: an empty slot
  uint16_t code[kSlotsPerBucket];
  uint16_t childCount[kSlotsPerBucket];
  uint32_t firstChild[kSlotsPerBucket];
  float logp[kSlotsPerBucket];
};
static_assert(sizeof(ChildBucket) == 64, "a bucket is a cache line");

// What a walk reads of one trie, in the mapped file or in a TrieStorage.
// rootNodes holds the first character's node by character, an empty
// Node{0, 0, 0, kNonWord} where none; childIndex hashes the children of the
// first characters' nodes and of other nodes with more than
// kScannedChildren, keyed by (parent's firstChild, code), so that a step
// down reads one cache line instead of a binary search.
struct Trie {
  const uint32_t* root = nullptr;  // kCharCount entries; null: an empty trie
  const Node* nodes = nullptr;
  uint32_t nodeCount = 0;
  const Node* rootNodes = nullptr;  // kCharCount entries
  const ChildBucket* childIndex = nullptr;
  uint32_t bucketMask = 0;

  bool empty() const { return root == nullptr; }
};

// Tags: a name of up to 7 letters and its NUL.
constexpr size_t kTagSize = 8;
constexpr uint32_t kMaxTags = 256;  // tag numbers are bytes

// The part-of-speech HMM, in the mapped file.
constexpr uint16_t kPosListed = 0x8000;
constexpr uint32_t kMaxPosStates = 1024;
struct PosHmm {
  uint32_t stateCount = 0;
  const uint8_t* stateTag = nullptr;  // tag number of each state
  const uint8_t* statePos = nullptr;  // 0..3: B M E S
  const double* start = nullptr;
  const uint32_t* predFirst = nullptr;  // stateCount + 1 entries
  const uint16_t* predFrom = nullptr;
  const double* predLogp = nullptr;
  const uint32_t* emitFirst = nullptr;  // kCharCount + 1 entries
  const uint16_t* emitState = nullptr;  // state | kPosListed
  const double* emitLogp = nullptr;
};

// A trie built in memory (the user's words): its tables, and the view of them.
struct TrieStorage {
  std::vector<uint32_t> root;
  std::vector<Node> nodes;
  std::vector<Node> rootNodes;
  std::vector<ChildBucket> childIndex;

  Trie view() const;
};

// Bucket of (firstChild, code) in a child index of mask + 1 buckets.
inline uint32_t childHash(uint32_t firstChild, uint16_t code, uint32_t mask) {
  uint32_t h = (firstChild * 0x9E3779B1u) ^ (uint32_t(code) * 0x85EBCA77u);
  return (h ^ (h >> 15)) & mask;
}

// Builds t->rootNodes and t->childIndex from t->root and t->nodes, exactly
// as build_dict.py lays them out in nlpe.dict.
void indexChildren(TrieStorage* t);

// One user word: GBK character indexes as written (not folded), the
// frequency, or < 0 when none was given, and the tag ("" for none).
struct UserEntry {
  std::vector<uint16_t> codes;
  double freq;
  std::string tag;
};

// Where skipped user-dictionary lines go (NLPE_LineReport in nlpe.h).
struct LineReport {
  void (*report)(void* context, const char* file, int32_t line, const char* reason);
  void* context;
};

struct Dictionary {
  velmora::MappedFile file;  // nlpe.dict; main, regional, hmmEmit and fold point into it
  Trie main;
  Trie regional;  // consulted only for runs with a folded character
  Trie user;      // userEntries and the caller's words; they override main
  TrieStorage userTables;
  std::vector<UserEntry> userEntries;  // user.dict's
  double unknownLogp;                  // log(1 / total): a character no word covers
  float hmmStart[4];
  float hmmTrans[16];
  const float* hmmEmit;            // [index * 4 + state]
  const uint16_t* fold;            // lookup form of each character, by index
  bool hmm;                        // join runs of single characters with the HMM
  bool folding;                    // look characters up through `fold`
  std::vector<uint8_t> charFlags;  // kCharNumeral | kCharUnit, by character index
  // Tags: names by number, the number of each main and regional node's
  // word, and the user's tags by looked-up form (the last one given).
  const char (*tagNames)[kTagSize];
  uint32_t tagCount;
  const uint8_t* mainTags;
  const uint8_t* regionalTags;
  std::map<std::vector<uint16_t>, std::string> userTags;
  PosHmm pos;

  // What the dictionary was built from, to tell whether the files changed:
  // nlpe.dict's header and size, and the user.dict text that was used
  // (empty when there was none or it was left out).
  unsigned char mainHeader[kHeaderSize];
  int64_t mainFileSize;
  std::string userText;
};

// Character flags: Chinese numerals (zero..nine, ten, hundred, thousand,
// 10^4, 10^8, liang) and the date and time units that close a number.
constexpr uint8_t kCharNumeral = 1;
constexpr uint8_t kCharUnit = 2;

// Largest user.dict that is read; a larger one is left out.
constexpr int64_t kMaxUserDictSize = int64_t(64) << 20;

enum LoadResult {
  kLoaded,
  kLoadNotFound,    // no such file or folder
  kLoadUnreadable,  // not a regular file, or the system refuses it
  kLoadDamaged,     // nlpe.dict failed a check of sizes, offsets or checksum
  kLoadTooLarge,    // a user dictionary over kMaxUserDictSize
  kLoadNoMemory,    // the system could not map nlpe.dict
};

// Largest nlpe.dict that is mapped; the real one is about 20 MB.
constexpr uint64_t kMaxDictFileSize = uint64_t(1) << 30;

// Points d's tables into `size` bytes of nlpe.dict at `data` (which must stay
// mapped, and be 64-byte aligned) after checking the header, the sizes, the
// checksum and every offset a cut can follow. False when any check fails.
bool useDictionaryBytes(const unsigned char* data, size_t size, Dictionary* d);

// The format version written in an nlpe.dict header, or 0 when `header`
// (at least kHeaderSize bytes) does not start with the magic "NLPEDICT".
inline uint32_t dictionaryFileVersion(const unsigned char* header) {
  if (memcmp(header, "NLPEDICT", 8) != 0) return 0;
  return uint32_t(header[8]) | uint32_t(header[9]) << 8 | uint32_t(header[10]) << 16 |
         uint32_t(header[11]) << 24;
}

// Loads directory/nlpe.dict and, when present, the entries of
// directory/user.dict (dict->userEntries, skipped lines to `report`; the
// caller builds the user trie). On anything but kLoaded *dict must be
// discarded. A user.dict that is not a regular file, unreadable or larger
// than kMaxUserDictSize is left out, and the result is kLoaded.
LoadResult loadDictionary(const char* directory, const LineReport& report, Dictionary* dict);

// Reads a whole user dictionary file of at most kMaxUserDictSize bytes.
LoadResult readUserFile(const char* path, std::string* text);

// Whether directory/nlpe.dict and directory/user.dict still hold what
// `dict` was loaded from, so that loading them again would give the same
// dictionary: nlpe.dict has the same size and header (which holds the
// checksum of the rest) and a body that matches that checksum, and
// user.dict the same text (one that would be left out counts as none).
bool sameDictionaryFiles(const char* directory, const Dictionary& dict);

// Appends the entries of user dictionary text (UTF-8 or GBK, one
// "word [freq] [tag]" per line; nlpe.h, NLPE_LoadUserDict) to *entries.
// Each line that is neither blank nor usable goes to `report` under `file`.
// Returns the number of entries appended.
int parseUserDictionary(const char* text, size_t size, const char* file, const LineReport& report,
                        std::vector<UserEntry>* entries);

// Parses one word given alone (freq as for UserEntry). Returns false with
// the reason in *reason when it is unusable.
bool parseUserWord(const char* word, size_t size, bool utf8, double freq, UserEntry* entry,
                   const char** reason);

// Whether `tag` is a usable tag: 1 to 7 ASCII letters.
bool isUsableTag(const char* tag);

// Whether user dictionary text is UTF-8, as the command would guess it of a
// document (util::guessEncoding); anything else is read as GBK.
bool isUtf8Text(const char* text, size_t size);

// Rebuilds dict->user from `entries` (later ones win), looked up folded
// when dict->folding is set.
void buildUserTrie(const std::vector<UserEntry>& entries, Dictionary* dict);

}  // namespace nlpe

#endif  // NLPE_DICTIONARY_H_
