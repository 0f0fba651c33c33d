// The reader's selection on records of stated words and scores: what each
// part of a value does, and what a pick never is.
#include "summary/reader_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora {
namespace {

// Records with word lists of their own, and the spans they stand for.
class Document {
 public:
  // A sentence (or heading) of `length` bytes and `tokens` word tokens,
  // scoring `score` per token, with the given word slots (each of weight 1).
  Document& add(double score, std::vector<int32_t> slots, bool heading = false, int32_t length = 60,
                int32_t tokens = 1) {
    Entry e;
    e.tokens = tokens;
    e.score = score;
    e.slots = slots;
    e.heading = heading;
    e.length = length;
    entries_.push_back(e);
    return *this;
  }

  // Builds the records (after `first` records of an earlier request) and
  // runs the selection; the picks' indexes among the entries.
  std::vector<int32_t> select(ReaderSelection& selection, int32_t n, int32_t first = 0) {
    const size_t count = entries_.size();
    records_.assign(first + count, SentenceRecord());
    spans_.assign(count, ReaderSpan());
    words_.clear();
    size_t total = 0;
    for (const Entry& e : entries_) total += e.slots.size();
    words_.resize(total);
    size_t w = 0;
    int32_t at = 0;
    for (size_t i = 0; i < count; i++) {
      const Entry& e = entries_[i];
      SentenceRecord& r = records_[first + i];
      r.ordinal = static_cast<int32_t>(first + i);
      // Selection divides by the tokens plus one.
      r.tokenCount = e.tokens;
      r.score = e.score * (e.tokens + 1);
      for (int32_t slot : e.slots) {
        words_[w].slot = slot;
        words_[w].weight = 1.0;
        words_[w].next = r.words;
        r.words = &words_[w++];
      }
      ReaderSpan& s = spans_[i];
      s.start = at;
      s.end = at + e.length;
      s.heading = e.heading;
      s.opensLine = i == 0;
      at = s.end;
    }
    int32_t k =
        selection.select(records_.data(), first, spans_.data(), static_cast<int32_t>(count), n);
    std::vector<int32_t> picks;
    for (int32_t p = 0; p < k; p++) picks.push_back(selection.pick(p) - first);
    return picks;
  }

  const SentenceRecord& record(size_t i) const {
    return records_[records_.size() - entries_.size() + i];
  }

 private:
  struct Entry {
    double score;
    std::vector<int32_t> slots;
    bool heading;
    int32_t length;
    int32_t tokens;
  };
  std::vector<Entry> entries_;
  std::vector<SentenceRecord> records_;
  std::vector<ReaderSpan> spans_;
  std::vector<SentenceWord> words_;
};

// Weights that leave the score alone, so each test turns on one part.
ReaderSelection plainSelection() {
  ReaderSelection selection;
  selection.weights.density = 0.0;
  selection.weights.position = 0.0;
  selection.weights.lineStart = 0.0;
  selection.weights.title = 0.0;
  selection.weights.redundancy = 0.0;
  selection.weights.shortLength = 0;
  return selection;
}

TEST(ReaderSelection, BestScoresInDocumentOrder) {
  ReaderSelection selection = plainSelection();
  Document doc;
  doc.add(1.0, {1}).add(5.0, {2}).add(3.0, {3}).add(4.0, {4});
  EXPECT_EQ((std::vector<int32_t>{1, 3}), doc.select(selection, 2));
  EXPECT_EQ(4, selection.sentenceCount());
  // The value of the best is 1; the others are over it.
  EXPECT_DOUBLE_EQ(1.0, doc.record(1).score);
  EXPECT_DOUBLE_EQ(0.2, doc.record(0).score);
}

TEST(ReaderSelection, HeadingsAreNeverPicked) {
  ReaderSelection selection = plainSelection();
  Document doc;
  doc.add(9.0, {1}, true).add(1.0, {2}).add(2.0, {3}).add(9.0, {4}, true);
  EXPECT_EQ((std::vector<int32_t>{1, 2}), doc.select(selection, 5));
  EXPECT_EQ(2, selection.sentenceCount());
  EXPECT_EQ(0.0, doc.record(0).score);
}

TEST(ReaderSelection, CountsBeyondTheSentencesOrTwentyAndNone) {
  ReaderSelection selection = plainSelection();
  Document doc;
  for (int i = 0; i < 30; i++) doc.add(1.0 + i, {i});
  EXPECT_EQ(static_cast<size_t>(kMaxSelected), doc.select(selection, 25).size());
  EXPECT_TRUE(doc.select(selection, 0).empty());
  EXPECT_TRUE(doc.select(selection, -3).empty());
  Document one;
  one.add(0.0, {});
  // A sentence without words is still its document's summary.
  EXPECT_EQ((std::vector<int32_t>{0}), one.select(selection, 3));
}

TEST(ReaderSelection, RecordsOfAnEarlierRequestStayUntouched) {
  ReaderSelection selection = plainSelection();
  Document doc;
  doc.add(1.0, {1}).add(2.0, {2});
  EXPECT_EQ((std::vector<int32_t>{1}), doc.select(selection, 1, 3));
}

TEST(ReaderSelection, RedundancyGivesWayToANewTopic) {
  Document doc;
  // Two sentences that say the same, a weaker one on something else.
  doc.add(10.0, {1, 2, 3, 4}).add(9.5, {1, 2, 3, 4}).add(6.0, {7, 8, 9});
  ReaderSelection plain = plainSelection();
  EXPECT_EQ((std::vector<int32_t>{0, 1}), doc.select(plain, 2));
  ReaderSelection careful = plainSelection();
  careful.weights.redundancy = 0.7;
  EXPECT_EQ((std::vector<int32_t>{0, 2}), doc.select(careful, 2));
}

TEST(ReaderSelection, HeadingWordsAndPlaceRaiseAValue) {
  Document doc;
  doc.add(0.0, {5, 6}, true).add(10.0, {1, 2}).add(9.0, {5, 6}).add(9.5, {3});
  ReaderSelection titled = plainSelection();
  titled.weights.title = 0.5;
  EXPECT_EQ((std::vector<int32_t>{2}), doc.select(titled, 1));

  Document late;
  late.add(9.0, {1}).add(9.5, {2}).add(10.0, {3});
  ReaderSelection placed = plainSelection();
  placed.weights.position = 0.5;
  EXPECT_EQ((std::vector<int32_t>{0}), late.select(placed, 1));
}

TEST(ReaderSelection, ShortSentencesLoseValue) {
  Document doc;
  doc.add(10.0, {1}, false, 10).add(8.0, {2}, false, 40);
  ReaderSelection selection = plainSelection();
  selection.weights.shortLength = 40;
  EXPECT_EQ((std::vector<int32_t>{1}), doc.select(selection, 1));
  EXPECT_DOUBLE_EQ(0.25, doc.record(0).score);
}

TEST(ReaderSelection, OfEqualScoresPerTokenTheShorterSentenceIsDenser) {
  Document doc;
  doc.add(4.0, {1}, false, 200, 15).add(4.0, {2}, false, 60, 3);
  ReaderSelection plain = plainSelection();
  EXPECT_EQ((std::vector<int32_t>{0}), doc.select(plain, 1));
  ReaderSelection dense = plainSelection();
  dense.weights.density = 0.25;
  EXPECT_EQ((std::vector<int32_t>{1}), doc.select(dense, 1));
  // (3 + 1)^0.25 over (15 + 1)^0.25: the longer one is worth 1 / sqrt(2).
  EXPECT_DOUBLE_EQ(1.0 / std::sqrt(2.0), doc.record(0).score);
}

}  // namespace
}  // namespace velmora
