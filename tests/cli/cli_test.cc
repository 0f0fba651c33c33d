// The velmora command's own pieces (code-page conversion, JSON input,
// summary facts) and its summarize path end to end. Built natively and with
// MinGW, so under Wine it checks the Windows conversion and file code too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/system/host.h"
#include "util/utf8.h"
#if defined(_WIN32)
#include "cli/system/windows_strings.h"
#endif
#include "cli/system/convert.h"
#include "cli/job/json.h"
#include "cli/input/line_reader.h"
#include "cli/options.h"
#include "cli/system/progress.h"
#include "cli/job/report_view.h"
#include "cli/job/summarize.h"
#include "cli/job/encodings.h"
#include "tests/temp_folder.h"
#include "tests/velmora_command.h"

namespace velmora_cli {
namespace {

// UTF-8 and GBK spellings of the same text.
const char kUtf8Text[] = "\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82";  // 中文。
const char kGbkText[] = "\xD6\xD0\xCE\xC4\xA1\xA3";
const char kEmoji[] = "\xF0\x9F\x98\x80";        // U+1F600, not in GBK
const char kExtB[] = "\xF0\xA0\x80\x80";         // U+20000, not in GBK
const char kGb18030ExtB[] = "\x95\x32\x82\x36";  // U+20000 in GB18030

const char kGbkValidUtf8[] = "\xC4\xBF\xC7\xB0\xCF\xB5\xCD\xB3";  // 目前系统

// Big5 bytes of UTF-8 text, made here by the system's converter; empty when
// it has no Big5 form for every character (code page 950 lacks HKSCS).
std::string big5(const std::string& utf8) {
  std::string out;
  size_t missing = 0;
  // An empty result makes ToGbkTest skip the row, so the Big5 rows run only where the system
  // converter can spell every character of the row's text.
  if (!encodeCodePage(utf8, CodePage::kBig5, "", &out, &missing) || missing > 0) return "";
  return out;
}

// 900 bytes of UTF-8 Chinese text.
std::string longUtf8() {
  // 100 copies of the 9-byte UTF-8 sentence give exactly 900 bytes, which is the offset the "late
  // bad utf8" row expects for the stray byte appended after them.
  std::string text;
  for (int i = 0; i < 100; i++) text += kUtf8Text;
  return text;
}

// One row of ToGbkTest: on success gbk and replaced are compared; on failure only errorPart is
// checked, as a substring of the message, so gbk and replaced are left empty and zero there.
struct ToGbkCase {
  const char* label;
  std::string input;
  Encoding encoding;
  bool ok;
  std::string gbk;
  size_t replaced;
  const char* errorPart;
};

TEST(ToGbkTest, ConvertsReplacesAndRefuses) {
  // Each character with no GBK form becomes the same two replacement bytes in the output, and
  // replaced counts characters, not bytes: the emoji and U+20000 together give 2.
  const ToGbkCase cases[] = {
      {"utf8", kUtf8Text, Encoding::kUtf8, true, kGbkText, 0, ""},
      {"auto utf8", kUtf8Text, Encoding::kAuto, true, kGbkText, 0, ""},
      {"auto gbk", kGbkText, Encoding::kAuto, true, kGbkText, 0, ""},
      {"gbk as is", kGbkText, Encoding::kGbk, true, kGbkText, 0, ""},
      {"bom dropped", std::string("\xEF\xBB\xBF") + kUtf8Text, Encoding::kAuto, true, kGbkText, 0,
       ""},
      {"missing chars", std::string("a") + kEmoji + kExtB + "b", Encoding::kUtf8, true,
       "a\xA1\xFE\xA1\xFE"
       "b",
       2, ""},
      {"gb18030", std::string(kGbkText) + kGb18030ExtB, Encoding::kGb18030, true,
       std::string(kGbkText) + "\xA1\xFE", 1, ""},
      // 目前 and 系统 in GBK are also well-formed UTF-8 ("Ŀǰϵͳ"): still GBK.
      {"short gbk", kGbkValidUtf8, Encoding::kAuto, true, kGbkValidUtf8, 0, ""},
      {"auto gb18030", std::string(kGbkText) + kGb18030ExtB, Encoding::kAuto, true,
       std::string(kGbkText) + "\xA1\xFE", 1, ""},
      {"nul", std::string("ab\0c", 4), Encoding::kAuto, false, "", 0, "NUL byte at offset 2"},
      {"bad utf8", "ab\xC0\x80\xFF", Encoding::kUtf8, false, "", 0,
       "not valid UTF-8 (bad byte at offset 2); repair it"},
      {"surrogate", "\xED\xA0\x80", Encoding::kUtf8, false, "", 0, "not valid UTF-8"},
      {"gbk as utf8", kGbkText, Encoding::kUtf8, false, "", 0,
       "not valid UTF-8 (bad byte at offset 0); it reads as GBK: give --encoding gbk"},
      {"utf8 as gbk", std::string(kUtf8Text) + "\n", Encoding::kGbk, false, "", 0,
       "); it reads as UTF-8: give --encoding utf-8"},
      {"bad gbk", "\xD6\xD0\xFF", Encoding::kGbk, false, "", 0, "bad byte at offset 2"},
      {"neither", "\xFF\xFE", Encoding::kAuto, false, "", 0,
       "not valid UTF-8 (bad byte at offset 0), nor GBK"},
      // One bad byte late in UTF-8: named as UTF-8, at its own offset.
      {"late bad utf8", longUtf8() + "\xFF" + kUtf8Text, Encoding::kAuto, false, "", 0,
       "not valid UTF-8 (bad byte at offset 900), nor GBK"},
      {"cut gbk", "\xD6\xD0\xCE", Encoding::kGbk, false, "", 0, "offset 2"},
      // UTF-8 that is valid GBK too is read both ways; the likelier wins.
      {"latin utf8", "Caf\xC3\xA9 cr\xC3\xA8me", Encoding::kAuto, true, "Caf\xA8\xA6 cr\xA8\xA8me",
       0, ""},  // not "Caf茅 cr猫me"
      {"cyrillic utf8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", Encoding::kAuto, true,
       "\xA7\xB1\xA7\xE2\xA7\xDA\xA7\xD3\xA7\xD6\xA7\xE4", 0, ""},  // Привет
      {"emoji utf8", std::string("ok ") + kEmoji, Encoding::kAuto, true, "ok \xA1\xFE", 1, ""},
      // 涓滴归公 in GBK reads as UTF-8 "丵ι鹫": a Greek letter between ideographs.
      {"short gbk read as utf8", "\xE4\xB8\xB5\xCE\xB9\xE9\xB9\xAB", Encoding::kAuto, true,
       "\xE4\xB8\xB5\xCE\xB9\xE9\xB9\xAB", 0, ""},
      // Big5, given or found; 繁體中文。 has a GBK form.
      {"big5", big5("\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82"),
       Encoding::kBig5, true, "\xB7\xB1\xF3\x77\xD6\xD0\xCE\xC4\xA1\xA3", 0, ""},
      {"auto big5", big5("\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82"),
       Encoding::kAuto, true, "\xB7\xB1\xF3\x77\xD6\xD0\xCE\xC4\xA1\xA3", 0, ""},
      // U+20779, a Hong Kong character, has no GBK form: refused, not marked.
      {"big5 without gbk", big5("\xE9\xA6\x99\xF0\xA0\x9D\xB9"), Encoding::kBig5, false, "", 0,
       "1 characters of this Big5 text have no GBK form"},
      // 深水埗鴉患可傳播病毒 in Big5 is also GBK of rare characters: too close
      // to call, so auto stops and names the likelier.
      {"doubtful big5",
       big5("\xE6\xB7\xB1\xE6\xB0\xB4\xE5\x9F\x97\xE9\xB4\x89\xE6\x82\xA3\xE5\x8F\xAF"
            "\xE5\x82\xB3\xE6\x92\xAD\xE7\x97\x85\xE6\xAF\x92"),
       Encoding::kAuto, false, "", 0, "looks likelier Big5"},
  };
  for (const ToGbkCase& c : cases) {
    if (c.input.empty()) continue;  // no Big5 form here for the row's text
    // A row needs GB18030 when it names that encoding or, under kAuto, carries the four-byte
    // GB18030 sequence and relies on detection to find it.
    bool gb18030 =
        c.encoding == Encoding::kGb18030 || c.input.find(kGb18030ExtB) != std::string::npos;
    if (gb18030 && !encodingAvailable(Encoding::kGb18030)) continue;  // not under Wine
    std::string gbk, error;
    size_t replaced = 0;
    Encoding used;
    // toGbk fills the output, the count of replaced characters, the encoding it settled on and an
    // error message; the settled encoding is not checked here.
    bool ok = toGbk(c.input, c.encoding, &gbk, &replaced, &used, &error);
    EXPECT_EQ(ok, c.ok) << c.label << ": " << error;
    // Successful rows must match byte for byte; failing rows only need errorPart somewhere in the
    // message, so the wording around it may change.
    if (c.ok) {
      EXPECT_EQ(gbk, c.gbk) << c.label;
      EXPECT_EQ(replaced, c.replaced) << c.label;
    } else {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.label << ": " << error;
    }
  }
}

TEST(FromGbkTest, ConvertsAndMarksBadBytes) {
  // The one counter is shared by all calls below, so its value is read only after the clean
  // conversions and again after the one with a stray byte.
  size_t bad = 0;
  EXPECT_EQ(fromGbk(kGbkText, Encoding::kUtf8, &bad), kUtf8Text);
  EXPECT_EQ(fromGbk(kGbkText, Encoding::kGbk, &bad), kGbkText);
  if (encodingAvailable(Encoding::kGb18030)) {
    EXPECT_EQ(fromGbk(kGbkText, Encoding::kGb18030, &bad), kGbkText);
  }
  // Checked once after the clean conversions: none of them may have left the bad-byte count above
  // zero.
  EXPECT_EQ(bad, 0u);
  // A stray byte becomes U+FFFD; the text around it survives.
  EXPECT_EQ(fromGbk(std::string("\xD6\xD0\xFF\xCE\xC4"), Encoding::kUtf8, &bad),
            "\xE4\xB8\xAD\xEF\xBF\xBD\xE6\x96\x87");
  // Exactly one bad byte was met: the stray byte between the two characters, which became the
  // single U+FFFD seen above.
  EXPECT_EQ(bad, 1u);
}

TEST(JsonTest, ParsesLinesAndRefusesBadOnes) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(
      parseJson(R"( {"id":"a\"1","text":"x\u4e2d\ud83d\ude00\n","struct":[["k",-2]],"n":1.5e3} )",
                &v, &error))
      << error;
  EXPECT_EQ(v.find("text")->text, "x\xE4\xB8\xAD\xF0\x9F\x98\x80\n");
  // A number keeps its source text, so -2 is read back as the string "-2".
  EXPECT_EQ(v.find("struct")->items[0].items[1].text, "-2");
  std::string out;
  writeJson(*v.find("id"), &out);
  // Writing the parsed id back escapes the embedded quote again, so the value survives a round
  // trip.
  EXPECT_EQ(out, "\"a\\\"1\"");

  // Each entry breaks one rule: empty input, an unclosed object, a missing value, a trailing
  // comma, a lone surrogate escape, a raw newline in a string, a missing colon, a leading zero,
  // text after the value, an unknown escape, a cut literal, overlong UTF-8, and a trailing comma
  // in an object.
  const char* bad[] = {"",   "{",     "{\"a\":}", "[1,]", "\"\\ud800\"",  "\"a\nb\"",  "{\"a\" 1}",
                       "01", "[1] 2", "\"\\x\"",  "tru",  "\"\xC0\x80\"", "{\"a\":1,}"};
  for (const char* text : bad) EXPECT_FALSE(parseJson(text, &v, &error)) << text;
  // Brackets nested 100 deep, even when balanced, must be refused.
  std::string deep(100, '[');
  EXPECT_FALSE(parseJson(deep + std::string(100, ']'), &v, &error));
}

TEST(JsonTest, LastDuplicateKeyCountsAndOutputStaysUtf8) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(parseJson(R"({"id":1,"text":"a","id":2})", &v, &error)) << error;
  // The last of two "id" keys wins, and its number is kept as the text "2".
  EXPECT_EQ(v.find("id")->text, "2");
  EXPECT_FALSE(parseJson("{\"text\":\"ab\xFF\"}", &v, &error));
  // The offset is zero-based: the bad byte follows the 11 bytes {"text":"ab, so it sits at byte
  // 11.
  EXPECT_EQ(error, "not valid UTF-8 at byte 11");

  // Each byte that starts no UTF-8 character becomes U+FFFD; valid ones stay.
  std::string out;
  // Input bytes: a, a stray 0xFF, a full three-byte character, a three-byte lead cut short by z,
  // and a stray continuation byte. Each byte of the cut sequence gets its own U+FFFD, so four
  // replacements in all.
  writeJsonString("a\xFF\xE4\xB8\xAD\xE4\xB8z\x80", &out);
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD\"");
}

TEST(Utf8Test, OneDecoderForEveryCaller) {
  struct Case {
    std::string bytes;
    size_t length;  // 0: not a valid character
    uint32_t code;
  } cases[] = {
      {"a", 1, 'a'},
      {"\xC2\xA0", 2, 0xA0},
      {"\xE4\xB8\xAD", 3, 0x4E2D},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\x80", 0, 0},          // overlong NUL
      {"\xE0\x9F\xBF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\x80", 0, 0},              // stray continuation byte
      {"\xE4\xB8", 0, 0},          // cut short
      {"\xE4\x41\xAD", 0, 0},      // not a continuation byte
  };
  for (const Case& c : cases) {
    uint32_t code = 0;
    EXPECT_EQ(c.length, util::decodeUtf8(c.bytes.data(), c.bytes.size(), &code)) << c.bytes;
    // Preset to 99 so that a report of offset 0 on bad input is known to come from isUtf8 and not
    // from the initial value.
    size_t bad = 99;
    EXPECT_EQ(c.length != 0, isUtf8(c.bytes.data(), c.bytes.size(), &bad)) << c.bytes;
    if (c.length == 0) {
      // Every bad case is reported at offset 0, even the one whose fault is its second byte: the
      // offset is where the broken character starts.
      EXPECT_EQ(0u, bad);
      continue;
    }
    EXPECT_EQ(c.code, code);
    // Encoding gives the same bytes back.
    std::string again;
    // Re-encoding the decoded code point must give the input bytes back, so the decoder and the
    // encoder agree on every valid row.
    util::appendUtf8(code, &again);
    EXPECT_EQ(c.bytes, again);
  }
}

// Prepends "velmora" as argv[0] the way a real command line would have it, and turns any refusal
// into Command::kNone so the case table can mark refusals with that value.
Options parse(const std::vector<std::string>& args, std::string* error) {
  Options o;
  std::vector<std::string> argv(1, "velmora");
  argv.insert(argv.end(), args.begin(), args.end());
  if (!parseOptions(argv, &o, error)) o.command = Command::kNone;
  return o;
}

TEST(OptionsTest, ShortLongAndAttachedValuesAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    Command command;        // kNone: refused
    const char* errorPart;  // with kNone
  } cases[] = {
      {{"-V"}, Command::kVersion, nullptr},
      {{"summarize", "-V", "--frob"}, Command::kVersion, nullptr},
      {{"--version"}, Command::kVersion, nullptr},
      {{"segment", "-h"}, Command::kHelp, nullptr},
      {{"summarize", "-n5", "--percent=30", "-j", "2"}, Command::kSummarize, nullptr},
      {{"summarize", "-n", "21"}, Command::kNone, "invalid sentence count '21'"},
      {{"summarize", "--jobs=-1"}, Command::kNone, "invalid job count '-1'"},
      {{"segment", "--json"}, Command::kNone, "option --json applies only to 'summarize'"},
      {{"-n", "5", "summarize"}, Command::kNone, "option -n before the command"},
      {{"summarize", "--json=1"}, Command::kNone, "option --json takes no value"},
      {{"summarize", "--capacity"}, Command::kNone, "option --capacity needs a value"},
      {{"summarize", "-x"}, Command::kNone, "unknown option '-x'"},
      {{"summarize", "--json", "--jsonl"}, Command::kNone, "--json and --jsonl are two output"},
      {{"summarize", "--jsonl", "--field", "article"}, Command::kSummarize, nullptr},
      {{"summarize", "--field=article"}, Command::kNone, "give --jsonl too"},
      {{"summarize", "--jsonl", "--field="}, Command::kNone, "--field needs a field name"},
      {{"segment", "-d", "/"}, Command::kSegment, nullptr},
      {{"summarize", "-d/"}, Command::kNone, "option -d applies only to 'segment'"},
      {{"summarize", "--encoding", "big5-hkscs"}, Command::kSummarize, nullptr},
      {{"summarize", "--first-line", "0"}, Command::kNone, "invalid first line '0'"},
      {{"summarize", "--fail="}, Command::kNone, "--fail needs a reason"},
      {{"segment", "--stdin-name", "a"}, Command::kNone, "applies only to 'summarize'"},
      {{"segment", "--user-dict", "a", "--user-dict=b", "--hmm"}, Command::kSegment, nullptr},
      {{"summarize", "--user-dict="}, Command::kNone, "--user-dict needs a file"},
      {{"segment", "--user-dict"}, Command::kNone, "option --user-dict needs a value"},
      {{"segment", "--no-hmm=1"}, Command::kNone, "option --no-hmm takes no value"},
      {{"--hmm", "segment"}, Command::kNone, "option --hmm before the command"},
  };
  // Every row checks the resulting command; refused rows also check that the message contains
  // their errorPart.
  for (const Case& c : cases) {
    std::string error;
    Options o = parse(c.args, &error);
    EXPECT_EQ(c.command, o.command) << c.args[0] << " " << error;
    if (c.errorPart != nullptr) {
      EXPECT_NE(std::string::npos, error.find(c.errorPart)) << error;
    }
  }
  std::string error;
  Options o = parse({"summarize", "-n5", "--percent=30", "-j", "2"}, &error);
  // -n5 and --percent=30 share one size field: the later option sets it to 30 and marks it as a
  // percentage.
  EXPECT_EQ(30, o.size);
  EXPECT_TRUE(o.asPercent);
  EXPECT_EQ(2, o.jobs);
  o = parse({"summarize", "--jsonl", "--stdin-name=a.jsonl", "--first-line", "9007199254740991"},
            &error);
  EXPECT_EQ("a.jsonl", o.stdinName);
  // 9007199254740991 is 2^53 - 1, the largest integer a double holds exactly, and --first-line
  // must accept it in full.
  EXPECT_EQ(9007199254740991LL, o.firstLine);
  // --stdin-name and --first-line stay with the parent; of these options only --jsonl is passed to
  // the workers.
  EXPECT_TRUE(o.workerArguments == std::vector<std::string>{"--jsonl"});
  o = parse({"segment", "--user-dict", "a", "--hmm", "--user-dict=b", "--no-hmm"}, &error);
  // --user-dict gathers every file, separate and attached forms alike, in command-line order.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), o.userDicts);
  EXPECT_FALSE(o.hmm);  // the last switch counts
  EXPECT_TRUE(parse({"summarize", "--no-hmm", "--hmm"}, &error).hmm);
}

TEST(OptionsTest, WorkersGetTheSettingsBackFromTheTable) {
  std::string error;
  Options o =
      parse({"summarize", "-n", "3", "--struct", "a:2", "--jobs", "4", "--json", "--no-progress",
             "--capacity=99", "--user-dict", "u.dict", "--hmm", "file.txt"},
            &error);
  ASSERT_EQ(Command::kSummarize, o.command) << error;
  // Worker arguments are rewritten in long, attached form (-n 3 becomes --sentences=3), and
  // --jobs, --no-progress and the file names are left out.
  std::vector<std::string> expected = {"--sentences=3", "--struct=a:2",       "--json",
                                       "--capacity=99", "--user-dict=u.dict", "--hmm"};
  EXPECT_EQ(expected, o.workerArguments);
  std::vector<std::string> again(1, "summarize");
  again.insert(again.end(), o.workerArguments.begin(), o.workerArguments.end());
  // Parsing the worker arguments again must restore the same settings, so the table that writes
  // them and the parser agree.
  Options w = parse(again, &error);
  EXPECT_EQ(o.size, w.size);
  EXPECT_EQ(o.capacity, w.capacity);
  EXPECT_EQ(o.json, w.json);
  EXPECT_EQ(o.userDicts, w.userDicts);
  EXPECT_TRUE(w.hmm);
  ASSERT_EQ(1u, w.structs.size());
  EXPECT_EQ(2, w.structs[0].weight);
  // The JSONL text field reaches the workers too.
  o = parse({"summarize", "--jsonl", "--field", "article", "-j", "2"}, &error);
  // --field follows --jsonl to the workers in attached form, while -j 2 does not.
  EXPECT_EQ(std::vector<std::string>({"--jsonl", "--field=article"}), o.workerArguments);
}

TEST(OptionsTest, HelpListsEveryOptionOfItsCommand) {
  std::string summarize = usageText(Command::kSummarize);
  for (const char* line :
       {"  -n, --sentences N       summary of N sentences", "      --output-encoding ENC  utf-8",
        "  -j, --jobs N ", "  -V, --version ", "      --jsonl "})
    EXPECT_NE(std::string::npos, summarize.find(line)) << line;
  // The segment help leaves out --jobs, an option segment does not take, and the help shown with
  // no command still lists -V.
  EXPECT_EQ(std::string::npos, usageText(Command::kSegment).find("--jobs"));
  EXPECT_NE(std::string::npos, usageText(Command::kNone).find("  -V, --version "));
}

TEST(ProgressTest, OffForDumbTerminalsAndWhenNotAskedOrNotATerminal) {
  struct Case {
    bool asked, terminal;
    const char* term;
    bool wanted;
  } cases[] = {
      {true, true, "xterm-256color", true}, {true, true, nullptr, true},
      {true, true, "dumb", false},          {false, true, "xterm", false},
      {true, false, "xterm", false},
  };
  for (const Case& c : cases) {
    // Progress is wanted only when it is asked for, stderr is a terminal, and TERM is not "dumb";
    // an unset TERM still counts as wanted.
    EXPECT_EQ(c.wanted, progressWanted(c.asked, c.terminal, c.term))
        << c.asked << c.terminal << (c.term ? c.term : "(unset)");
  }
}

// Each redraw of the bar, as the terminal would show it.
std::vector<std::string> drawnLines(int columns, int documents) {
  std::FILE* sink = std::tmpfile();
  // With no temporary file the result is empty, which makes the caller's ASSERT_FALSE fail rather
  // than pass silently.
  if (sink == nullptr) return {};
  Progress progress(true, columns, documents, 1000000000, sink);
  for (int i = 0; i < documents; i++) progress.add(123456789, i % 2 == 0);
  progress.finish();
  // ftell gives the number of bytes written so far; the buffer is sized to that, the file is
  // rewound, and the string is shrunk to what fread actually returned.
  std::string drawn(static_cast<size_t>(std::ftell(sink)), '\0');
  std::rewind(sink);
  drawn.resize(std::fread(&drawn[0], 1, drawn.size(), sink));
  std::fclose(sink);
  std::vector<std::string> lines;
  // A redraw starts with a carriage return and ends with the erase-to-end-of-line code ESC [ K;
  // the text between them is one drawn line. A redraw with no erase code after it runs to the end
  // of the output.
  for (size_t start = 0; (start = drawn.find('\r', start)) != std::string::npos; start++) {
    size_t end = drawn.find("\x1b[K", start);
    lines.push_back(drawn.substr(start + 1, end - start - 1));
  }
  return lines;
}

TEST(ProgressTest, LineNeverReachesTheLastColumn) {
  for (int columns : {20, 40, 200, 0}) {
    std::vector<std::string> lines = drawnLines(columns, 5);
    ASSERT_FALSE(lines.empty()) << columns;
    // A width of 0 is taken as 80 columns. Each line must stay at least one column short of the
    // width, so the cursor never wraps onto a new line.
    size_t width = static_cast<size_t>(columns == 0 ? 80 : columns) - 1;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), width) << columns << ": " << line;
      EXPECT_EQ(std::string::npos, line.find('\n'));
    }
    // A wide terminal shows the whole line.
    if (columns == 200) {
      EXPECT_NE(std::string::npos, lines.back().find("failed"));
    }
  }
}

TEST(WeightTest, OneParserForEveryWeight) {
  struct Case {
    const char* text;
    bool ok;
    int32_t weight;
  };
  // Only plain decimal int32 text is accepted: no plus sign, no spaces or tabs, no fraction, no
  // exponent, nothing past INT32_MIN..INT32_MAX.
  const Case cases[] = {{"3", true, 3},
                        {"-2", true, -2},
                        {"0", true, 0},
                        {"2147483647", true, INT32_MAX},
                        {"-2147483648", true, INT32_MIN},
                        {"+3", false, 0},
                        {"3.0", false, 0},
                        {"99999999999", false, 0},
                        {"2147483648", false, 0},
                        {" 3", false, 0},
                        {"\t3", false, 0},
                        {"3 ", false, 0},
                        {"", false, 0},
                        {"-", false, 0},
                        {"1e3", false, 0}};
  for (const Case& c : cases) {
    int32_t weight = 0;
    EXPECT_EQ(parseWeight(c.text, &weight), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(weight, c.weight) << c.text;
    }
    StructText arg;
    std::string error;
    // The same parser serves both --struct k:N and tab-separated struct files, so each row must
    // give the same verdict through all three entry points.
    EXPECT_EQ(parseStructArgument(std::string("k:") + c.text, &arg, &error), c.ok) << c.text;
    std::string fileError;
    std::vector<StructText> lines;
    // A file line splits at its first tab, so the row with a leading tab yields a line the file
    // parser accepts even though the weight text alone is refused.
    bool tab = std::string(c.text).find('\t') != std::string::npos;  // a file splits at it
    EXPECT_EQ(parseStructFile("f", std::string("k\t") + c.text, &lines, &fileError), c.ok || tab)
        << c.text;
  }
  // Text after the last ':' that does not start like a number is text.
  StructText arg;
  std::string error;
  // The text after the last ':' is "//example.org", which does not start like a number, so the
  // whole argument becomes the text with the default weight 1.
  ASSERT_TRUE(parseStructArgument("http://example.org", &arg, &error));
  EXPECT_EQ(arg.text, "http://example.org");
  EXPECT_EQ(arg.weight, 1);
  // Only the last ':' separates the weight, so earlier colons stay in the text: "a:b" with weight
  // 7.
  ASSERT_TRUE(parseStructArgument("a:b:7", &arg, &error));
  EXPECT_EQ(arg.text, "a:b");
  EXPECT_EQ(arg.weight, 7);
  // Lines end in LF, CR LF or a lone CR: three entries each time.
  for (const char* body : {"a\t1\nb\t2\nc\n", "a\t1\r\nb\t2\r\nc", "a\t1\rb\t2\r\rc\r"}) {
    std::vector<StructText> lines;
    ASSERT_TRUE(parseStructFile("f", body, &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 3u) << body;
    EXPECT_EQ(lines[1].text, "b");
    EXPECT_EQ(lines[1].weight, 2);
    EXPECT_EQ(lines[2].text, "c");
  }
}

TEST(LineReaderTest, EveryByteInItsOwnLine) {
  velmora::TempFolder folder("velmora_lines");
  ASSERT_FALSE(folder.path().empty());
  std::filesystem::path path = folder.path() / "lines.jsonl";
  {
    std::ofstream out(path, std::ios::binary);
    // 12 bytes: "a NUL b LF" (4), a lone LF (1), "c CR LF" (3), and "last" (4) with no final
    // newline.
    out << std::string("a\0b\n\nc\r\nlast", 12);
  }
  std::FILE* file = openForReading(path.u8string());
  ASSERT_NE(file, nullptr);
  LineReader reader(file);
  std::vector<std::string> lines;
  std::vector<size_t> sizes;
  std::string line;
  size_t size = 0;
  while (reader.next(&line, &size)) {
    lines.push_back(line);
    sizes.push_back(size);
  }
  EXPECT_FALSE(reader.failed());
  std::fclose(file);
  // Lines keep NUL bytes and drop only the LF, so CR LF leaves a trailing CR; each size includes
  // the dropped terminator: 4, 1, 3 and 4.
  EXPECT_EQ(lines, (std::vector<std::string>{std::string("a\0b", 3), "", "c\r", "last"}));
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 1, 3, 4}));
}

TEST(SummaryBufferTest, NeverMoreThanTheTextCanFill) {
  // The expected values are all the smaller of the first argument and the second plus one. The
  // last row shows that a second argument past the int32 range does not wrap.
  EXPECT_EQ(summaryBufferSize(32768, 100), 101);
  EXPECT_EQ(summaryBufferSize(1 << 30, 0), 1);
  EXPECT_EQ(summaryBufferSize(50, 100), 50);
  EXPECT_EQ(summaryBufferSize(101, 100), 101);
  EXPECT_EQ(summaryBufferSize(INT32_MAX, size_t{3} << 31), INT32_MAX);
}

TEST(ReadReportTest, OffsetsInCharactersWithLineBreaksCounted) {
  // A。 CR LF B。 x A。 LF LF: GBK sentences, an ASCII byte, trailing breaks.
  const std::string a = "\xB0\xA1\xA1\xA3", b = "\xB0\xA2\xA1\xA3";
  // Byte layout: A at 0..3, CR LF at 4..5, B at 6..9, x at 10, A at 11..14, then two LFs, 17 bytes
  // in all. Each GBK character is two bytes and counts as one character.
  const std::string gbk = a + "\r\n" + b + "x" + a + "\n\n";
  // Judged by the checks below, the last two fields mark a sentence as picked and as copied: the
  // third sentence is picked but not copied.
  VelmoraSentence sentences[3] = {{0, 4, 1.5, 0, 0}, {6, 10, 2.25, 1, 1}, {11, 15, 0.5, 1, 0}};
  VelmoraWord words[1] = {{"\xB0\xA1", 2, 3, 0.5}};
  VelmoraReport report = {};
  report.size = sizeof(report);
  report.path = VELMORA_PATH_SENTENCES;
  report.summaryLength = 4;
  report.textLength = static_cast<int32_t>(gbk.size());
  report.sentenceCount = 3;
  report.sentences = sentences;
  report.countWordCount = 1;
  report.countWords = words;
  SummaryReport r = readReport(report, gbk);
  EXPECT_FALSE(r.conclusion);
  ASSERT_EQ(r.sentences.size(), 3u);
  // In characters, A is 0..1, CR is 2 and LF is 3, so B starts at character 4 and ends before 6.
  EXPECT_EQ(r.sentences[1].span.start, 4u);  // A, 。, CR, LF
  EXPECT_EQ(r.sentences[1].span.end, 6u);
  EXPECT_EQ(r.sentences[2].span.start, 7u);  // after the ASCII x
  EXPECT_EQ(r.sentences[1].score, 2.25);
  EXPECT_TRUE(r.sentences[2].picked);
  EXPECT_FALSE(r.sentences[2].copied);
  ASSERT_EQ(r.pieces.size(), 1u);  // only copied sentences are the summary's
  EXPECT_EQ(r.pieces[0].byteStart, 6u);
  ASSERT_EQ(r.words.size(), 1u);
  EXPECT_EQ(r.words[0].word, "\xB0\xA1");
  EXPECT_EQ(r.words[0].count, 3);
  // No spread words were given, so the widest list stays empty.
  EXPECT_TRUE(r.widest.empty());

  // The conclusion extract runs to the end, without the breaks after it.
  report = {};
  report.path = VELMORA_PATH_CONCLUSION;
  report.summaryLength = 9;
  report.extractStart = 6;
  // The extract runs over bytes 6..17: B, x, A and the two trailing LFs.
  report.extractEnd = static_cast<int32_t>(gbk.size());
  r = readReport(report, gbk);
  EXPECT_TRUE(r.conclusion);
  ASSERT_EQ(r.pieces.size(), 1u);
  EXPECT_EQ(r.pieces[0].start, 4u);
  // In characters, B takes 4..5, x takes 6 and A takes 7..8. The piece ends at 9, leaving out the
  // trailing line breaks even though the extract covers them.
  EXPECT_EQ(r.pieces[0].end, 9u);
}

std::string sample(const char* encoding, const char* name) {
  return std::string("samples/") + encoding + "/" + name + ".txt";
}

// Run with the repository as working directory.
TEST(SummarizeCommandTest, SameSummaryFromUtf8AndGbk) {
  for (const char* name : {"news", "tea", "report", "transit"}) {
    std::string fromUtf8, fromGbk;
    ASSERT_EQ(runVelmora("summarize -n 3 " + sample("utf8", name), &fromUtf8), 0) << name;
    ASSERT_EQ(runVelmora("summarize -n 3 " + sample("gbk", name), &fromGbk), 0) << name;
    // Requiring more than one byte keeps two empty or near-empty outputs from passing the
    // comparison below.
    EXPECT_FALSE(fromUtf8.size() <= 1) << name;
    EXPECT_EQ(fromUtf8, fromGbk) << name;
  }
}

TEST(SummarizeCommandTest, ConclusionPercentAndErrors) {
  std::string out;
  ASSERT_EQ(runVelmora("summarize --json " + sample("gbk", "news"), &out), 0);
  EXPECT_NE(out.find("\"conclusion\":true"), std::string::npos) << out;
  // The conclusion paragraph is the sample's last line.
  std::ifstream news(sample("utf8", "news"), std::ios::binary);
  std::string line, last;
  while (std::getline(news, line)) last = line;
  // The run read the GBK sample, but its output is compared with the last line of the UTF-8
  // sample, so the summary is written as UTF-8 whatever the input encoding.
  EXPECT_NE(out.find("\"summary\":\"" + last + "\""), std::string::npos) << out;

  ASSERT_EQ(runVelmora("summarize --json -p 10 " + sample("utf8", "report"), &out), 0);
  // -p 10 asks for a percentage of the report sample, which gives three sentences and not the
  // conclusion path.
  EXPECT_NE(out.find("\"conclusion\":false,\"sentences\":3"), std::string::npos) << out;

  EXPECT_EQ(runVelmora("summarize samples/none.txt " + sample("utf8", "tea"), &out), 1);
  // A missing file gives exit status 1, but the next file is still summarized under its own
  // header.
  EXPECT_NE(out.find("==> " + sample("utf8", "tea") + " <=="), std::string::npos) << out;
  // -n 99 is outside the accepted sentence count, so the command is refused as a usage error with
  // status 2.
  EXPECT_EQ(runVelmora("summarize -n 99 " + sample("utf8", "tea"), &out), 2);
}

#if defined(_WIN32)
// Arguments come as UTF-16, so a --struct text is UTF-8 even when the
// documents are GBK: 同时 must weigh the same as with UTF-8 input.
TEST(SummarizeCommandTest, StructArgumentsAreUtf8WhateverTheInputEncoding) {
  std::string fromGbk, fromUtf8, plain;
  const std::string args = "summarize -n 1 --struct \xE5\x90\x8C\xE6\x97\xB6:9 ";
  // The struct text is UTF-8 bytes in both runs; only the documents' encoding differs.
  ASSERT_EQ(runVelmora(args + "--encoding gbk " + sample("gbk", "transit"), &fromGbk), 0);
  ASSERT_EQ(runVelmora(args + sample("utf8", "transit"), &fromUtf8), 0);
  ASSERT_EQ(runVelmora("summarize -n 1 " + sample("utf8", "transit"), &plain), 0);
  EXPECT_EQ(fromGbk, fromUtf8);
  EXPECT_NE(fromUtf8, plain);  // so the weight took effect
}
#endif

std::string ReadFile(const std::filesystem::path& path) {
  // Read in binary, so the text goes into the JSON line with its line endings unchanged.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// JSONL output with --jobs is the output of one process, line for line, with
// the command's options reaching the workers.
TEST(SummarizeCommandTest, JobsKeepOrderAndOptions) {
  velmora::TempFolder folder("velmora_jobs");
  ASSERT_FALSE(folder.path().empty());
  std::filesystem::path input = folder.path() / "in.jsonl";
  {
    std::ofstream out(input, std::ios::binary);
    const char* names[] = {"news", "tea", "report", "transit"};
    for (int i = 0; i < 20; i++) {
      if (i == 7) {
        // A cut-off JSON line stands in for document 7 so the output can show the failure at that
        // position.
        out << "{\"id\":7,\"text\":\n";  // a broken line fails in its place
        continue;
      }
      std::string text = ReadFile(sample("utf8", names[i % 4]));
      // Every third document is doubled, so the workers finish out of order and the output must
      // still come back in input order.
      if (i % 3 == 0) text += text;  // uneven work
      std::string line = "{\"id\":" + std::to_string(i) + ",\"text\":";
      writeJsonString(text, &line);
      out << line << "}\n";
    }
  }
  const std::string redirect = " < \"" + input.string() + "\"";
  std::string one, three, longer;
  // Status 1 comes from the broken line; every other line is still summarized.
  EXPECT_EQ(runVelmora("summarize -n 1 --jsonl" + redirect, &one), 1);
  EXPECT_EQ(runVelmora("summarize -n 1 --jsonl --jobs 3" + redirect, &three), 1);
  EXPECT_EQ(runVelmora("summarize --jsonl --jobs 3" + redirect, &longer), 1);
  EXPECT_EQ(three, one);
  // Without -n 1 the output changes, which shows the sentence count reached the workers and was
  // not just the default.
  EXPECT_NE(longer, one);  // so -n 1 took effect in the workers

  std::istringstream lines(three);
  std::string line;
  int expected = 0;
  while (std::getline(lines, line)) {
    JsonValue v;
    std::string error;
    ASSERT_TRUE(parseJson(line, &v, &error)) << line;
    const JsonValue* id = v.find("id");
    ASSERT_NE(id, nullptr) << line;
    // The broken line gives an output line with a null id and an error field, in its own place
    // between documents 6 and 8.
    if (expected == 7) {
      EXPECT_EQ(id->type, JsonValue::kNull) << line;
      EXPECT_NE(v.find("error"), nullptr) << line;
    } else {
      EXPECT_EQ(id->text, std::to_string(expected)) << line;
      EXPECT_NE(v.find("summary"), nullptr) << line;
    }
    expected++;
  }
  // There are 20 output lines, one for each input line, the failed one included.
  EXPECT_EQ(expected, 20);

  // Plain output of several files: the workers write the headers too.
  std::string files = sample("utf8", "news") + " " + sample("gbk", "tea") + " " +
                      sample("utf8", "report") + " " + sample("gbk", "transit");
  ASSERT_EQ(runVelmora("summarize -n 2 " + files, &one), 0);
  ASSERT_EQ(runVelmora("summarize -n 2 -j 3 " + files, &three), 0);
  EXPECT_EQ(three, one);
  // Headers appear with -j 3 as well, and the two outputs match, so each worker writes its file's
  // header in order.
  EXPECT_NE(one.find("==> " + sample("gbk", "transit") + " <=="), std::string::npos) << one;
}

}  // namespace
}  // namespace velmora_cli

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
