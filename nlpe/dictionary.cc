#include "nlpe/dictionary.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "nlpe/checksum.h"
#include "nlpe/gbk.h"
#include "platform/mapped_file.h"
#include "platform/regular_file.h"

namespace nlpe {

namespace {

constexpr uint32_t kMaxNodes = 1u << 26;  // far above jieba's 0.5 million
constexpr size_t kChecksumField = 28;     // in the header

uint32_t readU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool hostIsLittleEndian() {
  const uint32_t one = 1;
  unsigned char b;
  memcpy(&b, &one, 1);
  return b == 1;
}

// Joins directory and file name with the separator the directory already
// uses (backslash on Windows callers, '/' elsewhere; both work on Windows).
std::string joinPath(const char* directory, const char* name) {
  std::string path(directory);
  char sep =
      path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += sep;
  path += name;
  return path;
}

bool validLogp(float v) { return (v <= 0.0f) & (v >= -FLT_MAX); }  // false for NaN

uint64_t align64(uint64_t offset) { return (offset + 63) & ~uint64_t(63); }

// Where one trie's tables lie in the file.
struct TrieLayout {
  uint64_t root, nodes, rootNodes, childIndex, end;
};

TrieLayout layTrie(uint64_t at, uint32_t nodeCount, uint32_t bucketCount) {
  TrieLayout l;
  l.root = align64(at);
  l.nodes = align64(l.root + 4ull * kCharCount);
  l.rootNodes = align64(l.nodes + uint64_t(sizeof(Node)) * nodeCount);
  l.childIndex = align64(l.rootNodes + uint64_t(sizeof(Node)) * kCharCount);
  l.end = l.childIndex + uint64_t(sizeof(ChildBucket)) * bucketCount;
  return l;
}

// Where the part-of-speech HMM's tables lie, after its counts.
struct PosLayout {
  uint64_t counts, stateTag, statePos, start, predFirst, predFrom, predLogp, emitFirst, emitState,
      emitLogp, end;
};

PosLayout layPos(uint64_t at, uint32_t states, uint32_t trans, uint32_t emits) {
  PosLayout l;
  l.counts = align64(at);
  l.stateTag = l.counts + 64;
  l.statePos = align64(l.stateTag + states);
  l.start = align64(l.statePos + states);
  l.predFirst = align64(l.start + 8ull * states);
  l.predFrom = align64(l.predFirst + 4ull * (states + 1));
  l.predLogp = align64(l.predFrom + 2ull * trans);
  l.emitFirst = align64(l.predLogp + 8ull * trans);
  l.emitState = align64(l.emitFirst + 4ull * (kCharCount + 1));
  l.emitLogp = align64(l.emitState + 2ull * emits);
  l.end = l.emitLogp + 8ull * emits;
  return l;
}

// The sections of a file with these counts. The part-of-speech HMM's own
// counts lie at pos.counts; `pos` is laid out once they are known.
struct FileLayout {
  TrieLayout main;
  uint64_t hmmStart, hmmTrans, hmmEmit, fold;
  TrieLayout regional;
  uint64_t tagNames, mainTags, regionalTags;
  PosLayout pos;
};

FileLayout layFile(uint32_t nodeCount, uint32_t mainBuckets, uint32_t regionalCount,
                   uint32_t regionalBuckets, uint32_t tagCount) {
  FileLayout l;
  l.main = layTrie(kHeaderSize, nodeCount, mainBuckets);
  l.hmmStart = align64(l.main.end);
  l.hmmTrans = l.hmmStart + 4 * 4;
  l.hmmEmit = align64(l.hmmTrans + 4 * 16);
  l.fold = align64(l.hmmEmit + 4ull * 4 * kCharCount);
  l.regional = layTrie(l.fold + 2ull * kCharCount, regionalCount, regionalBuckets);
  l.tagNames = align64(l.regional.end);
  l.mainTags = align64(l.tagNames + kTagSize * tagCount);
  l.regionalTags = align64(l.mainTags + nodeCount);
  l.pos = layPos(l.regionalTags + regionalCount, 0, 0, 0);
  return l;
}

bool validDouble(double v) { return (v <= 0.0) & (v >= -DBL_MAX); }  // false for NaN

// A tag name: letters, then NULs to the end; only tag 0 is empty.
bool validTagName(const char* name, bool first) {
  size_t n = 0;
  while (n < kTagSize && name[n] != 0) {
    const char c = static_cast<char>(name[n] | 0x20);
    if (c < 'a' || c > 'z') return false;
    n++;
  }
  if (n == kTagSize || (n == 0) != first) return false;
  for (size_t k = n; k < kTagSize; k++) {
    if (name[k] != 0) return false;
  }
  return true;
}

// Numbers every `count` entries of `first` (count + 1 of them) rise from 0
// to `total`.
bool validRanges(const uint32_t* first, uint32_t count, uint32_t total) {
  bool valid = first[0] == 0 && first[count] == total;
  for (uint32_t k = 0; k < count; k++) valid &= first[k] <= first[k + 1];
  return valid;
}

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Whether a node can be stepped to: a character code, a probability or the
// marker, and children inside the nodes, never at node 0 (whose first child
// 0 would match every empty slot of the child index). Branch-free: it runs
// over every node and slot of the file at each load.
inline bool validNode(uint32_t first, uint32_t count, uint32_t code, float logp, uint32_t n) {
  const bool probability = (logp <= 0.0f) & (logp >= -FLT_MAX);  // false for NaN
  const bool children = (count == 0) | ((first != 0) & (first < n) & (count <= n - first));
  return (code < uint32_t(kCharCount)) & ((logp == kNonWord) | probability) & children;
}

// The file read once, front to back: each piece is added to the checksum
// and checked while it is in the cache, rather than the whole file summed
// and then read again.
class FileCheck {
 public:
  FileCheck(const unsigned char* file, uint64_t size) : file_(file), size_(size) {
    // The header with its checksum field taken as zero.
    unsigned char header[kHeaderSize];
    memcpy(header, file, kHeaderSize);
    memset(header + kChecksumField, 0, 4);
    laneSums(header, kHeaderSize, a_, b_);
    summed_ = kHeaderSize;
  }

  // Adds the bytes before `end`, up to the last whole block of 16 before it
  // unless it is the file's end.
  void sumTo(uint64_t end) {
    if (end != size_) end &= ~uint64_t(15);
    if (end <= summed_) return;
    laneAdd(file_ + summed_, static_cast<size_t>(end - summed_), a_, b_);
    summed_ = end;
  }

  uint32_t checksum() const { return foldLanes(a_, b_); }

 private:
  const unsigned char* file_;
  const uint64_t size_;
  uint64_t summed_;
  uint32_t a_[4], b_[4];
};

// Points d->pos into the part-of-speech section laid out by `l` and checks
// that every number a cut follows stays inside its tables, each table
// while the checksum has it in the cache.
bool usePosHmm(const unsigned char* data, const PosLayout& l, uint32_t states, uint32_t trans,
               uint32_t emits, uint32_t tagCount, PosHmm* pos, FileCheck* sum) {
  pos->stateCount = states;
  pos->stateTag = data + l.stateTag;
  pos->statePos = data + l.statePos;
  pos->start = reinterpret_cast<const double*>(data + l.start);
  pos->predFirst = reinterpret_cast<const uint32_t*>(data + l.predFirst);
  pos->predFrom = reinterpret_cast<const uint16_t*>(data + l.predFrom);
  pos->predLogp = reinterpret_cast<const double*>(data + l.predLogp);
  pos->emitFirst = reinterpret_cast<const uint32_t*>(data + l.emitFirst);
  pos->emitState = reinterpret_cast<const uint16_t*>(data + l.emitState);
  pos->emitLogp = reinterpret_cast<const double*>(data + l.emitLogp);
  sum->sumTo(l.emitFirst);
  bool valid = validRanges(pos->predFirst, states, trans);
  for (uint32_t k = 0; k < states; k++) {
    valid &= (pos->stateTag[k] < tagCount) & (pos->statePos[k] < 4) & validDouble(pos->start[k]);
  }
  for (uint32_t k = 0; k < trans; k++) {
    valid &= (pos->predFrom[k] < states) & validDouble(pos->predLogp[k]);
  }
  sum->sumTo(l.emitLogp);
  valid &= validRanges(pos->emitFirst, uint32_t(kCharCount), emits);
  for (uint32_t k = 0; k < emits; k++) valid &= uint32_t(pos->emitState[k] & ~kPosListed) < states;
  sum->sumTo(l.end);
  for (uint32_t k = 0; k < emits; k++) valid &= validDouble(pos->emitLogp[k]);
  return valid;
}

// Pieces of about 64 KB: they stay in the first-level caches between the
// checksum and the checks.
constexpr uint32_t kNodesPerPiece = 4096;
constexpr uint32_t kBucketsPerPiece = 1024;

// Checks one trie of the file while adding it to the checksum: every offset
// a walk can follow stays inside its tables, and every probe of the child
// index ends.
bool checkTrie(const Trie& t, const TrieLayout& l, FileCheck* sum) {
  const uint32_t n = t.nodeCount;
  sum->sumTo(l.nodes);
  bool valid = true;
  for (int c = 0; c < kCharCount; c++) valid &= t.root[c] < n;
  for (uint32_t from = 0; from < n; from += kNodesPerPiece) {
    const uint32_t to = n - from < kNodesPerPiece ? n : from + kNodesPerPiece;
    sum->sumTo(l.nodes + uint64_t(sizeof(Node)) * to);
    for (uint32_t i = from; i < to; i++) {
      const Node& nd = t.nodes[i];
      // Children lie after their parent: a walk only moves forward.
      valid &= validNode(nd.firstChild, nd.childCount, nd.code, nd.logp, n) &
               ((nd.childCount == 0) | (nd.firstChild > i));
    }
  }
  if (!valid) return false;
  sum->sumTo(l.childIndex);
  for (int c = 0; c < kCharCount; c++) {
    const uint32_t r = t.root[c];
    const Node expected = r != 0 ? t.nodes[r] : Node{0, 0, 0, kNonWord};
    valid &= memcmp(&t.rootNodes[c], &expected, sizeof(Node)) == 0;
  }
  bool probesEnd = false;
  const uint32_t buckets = t.bucketMask + 1;
  for (uint32_t from = 0; from < buckets; from += kBucketsPerPiece) {
    const uint32_t to = buckets - from < kBucketsPerPiece ? buckets : from + kBucketsPerPiece;
    sum->sumTo(l.childIndex + uint64_t(sizeof(ChildBucket)) * to);
    for (uint32_t b = from; b < to; b++) {
      const ChildBucket& bucket = t.childIndex[b];
      probesEnd |= (bucket.parentFirst[0] & kOverflowed) == 0;
      // Empty slots are zeros, which pass.
      for (uint32_t k = 0; k < kSlotsPerBucket; k++) {
        valid &= validNode(bucket.firstChild[k], bucket.childCount[k], bucket.code[k],
                           bucket.logp[k], n);
      }
    }
  }
  return valid & probesEnd;
}

Trie trieAt(const unsigned char* data, const TrieLayout& l, uint32_t nodeCount,
            uint32_t bucketCount) {
  Trie t;
  t.root = reinterpret_cast<const uint32_t*>(data + l.root);
  t.nodes = reinterpret_cast<const Node*>(data + l.nodes);
  t.nodeCount = nodeCount;
  t.rootNodes = reinterpret_cast<const Node*>(data + l.rootNodes);
  t.childIndex = reinterpret_cast<const ChildBucket*>(data + l.childIndex);
  t.bucketMask = bucketCount - 1;
  return t;
}

void setCharFlags(Dictionary* d) {
  // ling, circle zero, ideographic zero, yi, er, san, si, wu, liu, qi, ba,
  // jiu, shi, bai, qian, wan, yi (10^8), liang
  static const char kNumerals[] =
      "\xC1\xE3\xA1\xF0\xA9\x96\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF"
      "\xB0\xCB\xBE\xC5\xCA\xAE\xB0\xD9\xC7\xA7\xCD\xF2\xD2\xDA\xC1\xBD";
  // nian (year), yue (month), ri (day), shi (hour), fen (minute), miao (second)
  static const char kUnits[] = "\xC4\xEA\xD4\xC2\xC8\xD5\xCA\xB1\xB7\xD6\xC3\xEB";
  d->charFlags.assign(kCharCount, 0);
  for (size_t k = 0; k + 1 < sizeof kNumerals; k += 2) {
    d->charFlags[charIndex(static_cast<unsigned char>(kNumerals[k]),
                           static_cast<unsigned char>(kNumerals[k + 1]))] |= kCharNumeral;
  }
  for (size_t k = 0; k + 1 < sizeof kUnits; k += 2) {
    d->charFlags[charIndex(static_cast<unsigned char>(kUnits[k]),
                           static_cast<unsigned char>(kUnits[k + 1]))] |= kCharUnit;
  }
}

// The optional user dictionary's text, or false when user.dict is there
// but cannot be used: not a regular file, unreadable, larger than
// kMaxUserDictSize or cut short while read. The caller then goes on
// without it.
bool readUserDictionary(const std::string& path, std::string* text) {
  LoadResult r = readUserFile(path.c_str(), text);
  if (r != kLoaded) text->clear();
  return r == kLoaded || r == kLoadNotFound;
}

}  // namespace

Trie TrieStorage::view() const {
  Trie t;
  if (root.empty()) return t;
  t.root = root.data();
  t.nodes = nodes.data();
  t.nodeCount = static_cast<uint32_t>(nodes.size());
  t.rootNodes = rootNodes.data();
  t.childIndex = childIndex.data();
  t.bucketMask = static_cast<uint32_t>(childIndex.size() - 1);
  return t;
}

void indexChildren(TrieStorage* t) {
  t->rootNodes.assign(kCharCount, Node{0, 0, 0, kNonWord});
  std::vector<bool> indexed(t->nodes.size());
  for (int c = 0; c < kCharCount; c++) {
    if (t->root[c] == 0) continue;
    t->rootNodes[c] = t->nodes[t->root[c]];
    indexed[t->root[c]] = true;
  }
  size_t entries = 0;
  for (size_t i = 0; i < t->nodes.size(); i++) {
    const Node& nd = t->nodes[i];
    if (nd.childCount > kScannedChildren) indexed[i] = true;
    if (indexed[i]) entries += nd.childCount;
  }
  // Two slots in four used on average: few buckets overflow.
  uint32_t buckets = 1;
  while (buckets * kSlotsPerBucket < 2 * entries) buckets <<= 1;
  const uint32_t mask = buckets - 1;
  t->childIndex.assign(buckets, ChildBucket{});
  for (size_t i = 0; i < t->nodes.size(); i++) {
    if (!indexed[i]) continue;
    const Node& nd = t->nodes[i];
    for (uint32_t c = nd.firstChild; c < nd.firstChild + nd.childCount; c++) {
      const Node& child = t->nodes[c];
      for (uint32_t h = childHash(nd.firstChild, child.code, mask);; h = (h + 1) & mask) {
        ChildBucket& b = t->childIndex[h];
        uint32_t k = 0;
        while (k < kSlotsPerBucket && (b.parentFirst[k] & ~kOverflowed) != 0) k++;
        if (k < kSlotsPerBucket) {
          b.parentFirst[k] |= nd.firstChild;
          b.code[k] = child.code;
          b.childCount[k] = child.childCount;
          b.firstChild[k] = child.firstChild;
          b.logp[k] = child.logp;
          break;
        }
        b.parentFirst[0] |= kOverflowed;
      }
    }
  }
}

bool useDictionaryBytes(const unsigned char* data, size_t size, Dictionary* d) {
  if (size < kHeaderSize || !hostIsLittleEndian() || reinterpret_cast<uintptr_t>(data) % 64 != 0)
    return false;
  const unsigned char* h = data;
  if (dictionaryFileVersion(h) != kFileVersion || readU32(h + 12) != kHeaderSize ||
      readU32(h + 16) != static_cast<uint32_t>(kCharCount))
    return false;
  const uint32_t nodeCount = readU32(h + 20), regionalCount = readU32(h + 44);
  const uint32_t mainBuckets = readU32(h + 48), regionalBuckets = readU32(h + 52);
  if (nodeCount < 1 || nodeCount > kMaxNodes || regionalCount < 1 || regionalCount > kMaxNodes ||
      !isPowerOfTwo(mainBuckets) || mainBuckets > kMaxNodes || !isPowerOfTwo(regionalBuckets) ||
      regionalBuckets > kMaxNodes)
    return false;
  const uint32_t tagCount = readU32(h + 56);
  if (tagCount < 1 || tagCount > kMaxTags || readU32(h + 60) != 0) return false;
  FileLayout l = layFile(nodeCount, mainBuckets, regionalCount, regionalBuckets, tagCount);
  if (size < l.pos.counts + 64) return false;
  const uint32_t posStates = readU32(data + l.pos.counts),
                 posTrans = readU32(data + l.pos.counts + 4),
                 posEmits = readU32(data + l.pos.counts + 8);
  if (posStates < 1 || posStates > kMaxPosStates || posTrans > posStates * posStates ||
      posEmits > posStates * uint32_t(kCharCount))
    return false;
  l.pos = layPos(l.pos.counts, posStates, posTrans, posEmits);
  if (readU32(h + 24) != l.pos.end || size != l.pos.end) return false;
  double logTotal;
  memcpy(&logTotal, h + 32, sizeof logTotal);
  if (!isfinite(logTotal) || logTotal <= 0.0) return false;

  FileCheck sum(data, size);
  d->main = trieAt(data, l.main, nodeCount, mainBuckets);
  if (!checkTrie(d->main, l.main, &sum)) return false;
  sum.sumTo(l.regional.root);
  memcpy(d->hmmStart, data + l.hmmStart, sizeof d->hmmStart);
  memcpy(d->hmmTrans, data + l.hmmTrans, sizeof d->hmmTrans);
  d->hmmEmit = reinterpret_cast<const float*>(data + l.hmmEmit);
  d->fold = reinterpret_cast<const uint16_t*>(data + l.fold);
  bool valid = true;
  for (int c = 0; c < kCharCount; c++) valid &= d->fold[c] < kCharCount;
  for (float v : d->hmmStart) valid &= validLogp(v);
  for (float v : d->hmmTrans) valid &= validLogp(v);
  for (size_t i = 0; i < 4 * size_t(kCharCount); i++) valid &= validLogp(d->hmmEmit[i]);
  d->regional = trieAt(data, l.regional, regionalCount, regionalBuckets);
  if (!valid || !checkTrie(d->regional, l.regional, &sum)) return false;
  d->tagNames = reinterpret_cast<const char(*)[kTagSize]>(data + l.tagNames);
  d->tagCount = tagCount;
  d->mainTags = data + l.mainTags;
  d->regionalTags = data + l.regionalTags;
  sum.sumTo(l.pos.counts);
  for (uint32_t k = 0; k < tagCount; k++) valid &= validTagName(d->tagNames[k], k == 0);
  for (uint32_t k = 0; k < nodeCount; k++) valid &= d->mainTags[k] < tagCount;
  for (uint32_t k = 0; k < regionalCount; k++) valid &= d->regionalTags[k] < tagCount;
  if (!valid || !usePosHmm(data, l.pos, posStates, posTrans, posEmits, tagCount, &d->pos, &sum))
    return false;
  if (sum.checksum() != readU32(h + kChecksumField)) return false;
  d->unknownLogp = -logTotal;
  memcpy(d->mainHeader, h, kHeaderSize);
  d->mainFileSize = static_cast<int64_t>(size);
  return true;
}

LoadResult readUserFile(const char* path, std::string* text) {
  velmora::OpenResult opened;
  int64_t size = 0;
  FILE* f = velmora::openRegularFile(path, &opened, &size);
  if (f == nullptr) return opened == velmora::kNoFile ? kLoadNotFound : kLoadUnreadable;
  LoadResult r = size >= 0 && size <= kMaxUserDictSize ? kLoaded : kLoadTooLarge;
  if (r == kLoaded) {
    text->resize(static_cast<size_t>(size));
    if (size != 0 && fread(&(*text)[0], 1, text->size(), f) != text->size()) r = kLoadUnreadable;
  }
  fclose(f);
  return r;
}

LoadResult loadDictionary(const char* directory, const LineReport& report, Dictionary* d) {
  if (directory == nullptr || directory[0] == '\0') return kLoadNotFound;
  d->hmm = false;
  d->folding = true;
  switch (d->file.map(joinPath(directory, "nlpe.dict").c_str(), kMaxDictFileSize)) {
    case velmora::kMapped:
      break;
    case velmora::kMapNoFile:
      return kLoadNotFound;
    case velmora::kMapNotRegular:
    case velmora::kMapCannotOpen:
      return kLoadUnreadable;
    case velmora::kMapTooLarge:
      return kLoadDamaged;
    case velmora::kMapFailed:
      return kLoadNoMemory;
  }
  if (!useDictionaryBytes(d->file.data(), d->file.size(), d)) return kLoadDamaged;
  setCharFlags(d);

  // The user dictionary only adds words: one that cannot be used is left
  // out, and the main dictionary still loads.
  d->user = Trie();
  d->userTables = TrieStorage();
  d->userEntries.clear();
  d->userText.clear();
  const std::string userPath = joinPath(directory, "user.dict");
  if (readUserDictionary(userPath, &d->userText)) {
    parseUserDictionary(d->userText.data(), d->userText.size(), userPath.c_str(), report,
                        &d->userEntries);
  }
  return kLoaded;
}

bool sameDictionaryFiles(const char* directory, const Dictionary& d) {
  if (directory == nullptr || directory[0] == '\0' || d.main.empty()) return false;
  // The header holds the sizes and the checksum of everything after it:
  // the same header over a body that still matches its checksum is the
  // same file.
  velmora::MappedFile file;
  if (file.map(joinPath(directory, "nlpe.dict").c_str(), kMaxDictFileSize) != velmora::kMapped)
    return false;
  const unsigned char* h = file.data();
  const bool same = static_cast<int64_t>(file.size()) == d.mainFileSize &&
                    file.size() >= kHeaderSize && memcmp(h, d.mainHeader, kHeaderSize) == 0 &&
                    fileChecksum(h, file.size(), kChecksumField) == readU32(h + kChecksumField);
  if (!same) return false;
  std::string text;
  readUserDictionary(joinPath(directory, "user.dict"), &text);  // left out: compared as none
  return text == d.userText;
}

}  // namespace nlpe
