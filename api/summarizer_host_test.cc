/*
 * Tests SummarizerHost and the dictionary-folder helpers it relies on. The HostTest fixture gives
 * the host fakeEnvironmentPath, driven by g_fakeLookup and g_fakeVariable, so the real
 * VELMORA_DICT_DIR never reaches it; fakeExecutablePath and noExecutablePath replace the
 * executable path in the same way. Tests that need a real dictionary find it with
 * realDictionaryDirectory, the "system" folder beside this program. The fakes are globals that
 * outlive each test, so the fixture resets the lookup in SetUp, and TearDown frees any engine a
 * test left behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <process.h>
#endif
#include <filesystem>
#include <string>
#include <vector>

#include "api/report_builder.h"
#include "api/summarizer_host.h"
#include "platform/dictionary_folder.h"
#include "platform/exe_path.h"
#include "tests/environment.h"
#include "tests/temp_folder.h"

namespace velmora {
namespace {

// Executable paths the host can be given in place of the real one.
std::string g_fakePath;
// Copies the whole path with its NUL, or nothing at all: a path that does not fit returns 0 and
// leaves the buffer untouched.
size_t fakeExecutablePath(char* buffer, size_t capacity) {
  if (g_fakePath.size() + 1 > capacity) return 0;
  std::memcpy(buffer, g_fakePath.c_str(), g_fakePath.size() + 1);
  return g_fakePath.size();
}
// An executable path that cannot be had: the buffer is emptied and the length is 0.
size_t noExecutablePath(char* buffer, size_t) {
  buffer[0] = '\0';
  return 0;
}

// What the host reads from VELMORA_DICT_DIR in place of the environment.
PathLookup g_fakeLookup = kPathAbsent;
std::string g_fakeVariable;
// Also checks that the host asks only for VELMORA_DICT_DIR. The buffer is emptied first, so absent
// and unusable lookups leave no old text behind. A value too long for the buffer reports
// kPathUnusable instead of being cut.
PathLookup fakeEnvironmentPath(const char* name, char* buffer, size_t capacity) {
  EXPECT_STREQ("VELMORA_DICT_DIR", name);
  buffer[0] = '\0';
  if (g_fakeLookup != kPathFound) return g_fakeLookup;
  if (g_fakeVariable.size() + 1 > capacity) return kPathUnusable;
  std::memcpy(buffer, g_fakeVariable.c_str(), g_fakeVariable.size() + 1);
  return kPathFound;
}

// The build's dictionary folder, beside this test program.
std::string realDictionaryDirectory() {
  // Uses the real executablePath, so the folder is the build's own whatever sources a host was
  // given. Returns empty when either step fails.
  char path[kPathBufferSize] = {0};
  if (executablePath(path, sizeof(path)) == 0 ||
      !makeDictionaryDirectory(path, sizeof(path), kPathSeparator))
    return std::string();
  return path;
}

class HostTest : public ::testing::Test {
 protected:
  // The variable as the test says, whatever the environment running it holds.
  void SetUp() override {
    // Reset for each test, because a test may leave the lookup at kPathFound or kPathUnusable.
    g_fakeLookup = kPathAbsent;
    host.environmentPathSource = fakeEnvironmentPath;
  }
  void TearDown() override { host.ShutDown(); }
  SummarizerHost host;
};

// Calling ShutDown twice shows it is harmless without an engine. Both buffers keep their content,
// so End without an engine writes into neither one.
TEST_F(HostTest, WithoutEngineEveryCallGivesItsCodeAndTouchesNothing) {
  char text[] = "abc";
  char output[8] = "keep";
  EXPECT_EQ(0, host.ShutDown());
  EXPECT_EQ(0, host.ShutDown());
  EXPECT_EQ(-1, host.Begin());
  EXPECT_EQ(-1, host.AddStruData("abcdef", 1));
  EXPECT_EQ(-1, host.End(text, output, sizeof(output), 5, 0));
  EXPECT_STREQ("keep", output);
  EXPECT_STREQ("abc", text);
}

// The entry's count stays the same across the second Initialize, which shows the engine was
// neither rebuilt nor reset.
TEST_F(HostTest, RepeatedInitializeKeepsTheEngineAndItsCounts) {
  ASSERT_EQ(0, host.Initialize());
  SummaryEngine* engine = host.engine;
  ASSERT_NE(nullptr, engine);
  ASSERT_EQ(0, host.Begin());
  int32_t slot;
  ASSERT_EQ(kNewWord, engine->wordTable.addWord("abc", 3, &slot));
  EXPECT_EQ(0, host.Initialize());
  EXPECT_EQ(engine, host.engine);
  EXPECT_EQ(3, engine->wordTable.entry(slot).count);
  EXPECT_EQ(0, host.ShutDown());
  EXPECT_EQ(nullptr, host.engine);
  EXPECT_EQ(-1, host.Begin());
}

// Keywords come only when asked, from the real table; a folder without the
// table gives reports that say so, with the same summary, until the folder
// that has it is named again.
TEST_F(HostTest, ReportKeywordsWhenAskedAndUnavailableWithoutTheirTable) {
  ASSERT_EQ(0, host.Initialize());
  const std::string document =
      "Farmers dug channels. The valley got water from the channels. Channels last.";
  struct Run {
    int32_t result;
    int32_t state;
    std::vector<std::string> words;
  };
  // Each run summarizes the same document. When a title is given, it is added first as structured
  // data of weight 3. The state stays -1 when no report comes back, and each report is freed after
  // its words are copied out.
  auto run = [&](const char* title) {
    std::string text = document;
    std::string output(256, '#');
    VelmoraReport* report = nullptr;
    EXPECT_EQ(0, host.Begin());
    if (title != nullptr) {
      EXPECT_EQ(0, host.AddStruData(title, 3));
    }
    Run out{host.EndReport(&text[0], &output[0], 256, 1, 0, &report), -1, {}};
    if (report == nullptr) return out;
    out.state = report->keywordState;
    for (int32_t i = 0; i < report->keywordCount; i++)
      out.words.push_back(std::string(report->keywords[i].word, report->keywords[i].length));
    freeReport(report);
    return out;
  };
  // No SetReportKeywords call has been made yet, so the report says keywords were not asked for.
  const Run plain = run(nullptr);
  EXPECT_EQ(VELMORA_KEYWORDS_NOT_ASKED, plain.state);
  // -3 is refused and changes nothing; 1000 is capped at kMaxReportKeywords.
  EXPECT_EQ(-1, host.SetReportKeywords(-3));
  EXPECT_EQ(0, host.SetReportKeywords(1000));
  EXPECT_EQ(kMaxReportKeywords, host.keywords.wanted);
  EXPECT_EQ(0, host.SetReportKeywords(2));

  const Run asked = run(nullptr);
  // Asking for keywords leaves the summary's length unchanged.
  EXPECT_EQ(plain.result, asked.result);
  EXPECT_EQ(VELMORA_KEYWORDS_MADE, asked.state);
  EXPECT_EQ((std::vector<std::string>{"channels", "Farmers"}), asked.words);  // ties: first seen
  // The title's word leads; structured data was kept because keywords were asked.
  EXPECT_EQ("valley", run("valley").words.at(0));

  // The empty folder holds neither the segmentation dictionary nor the keyword table. Initialize
  // fails, but the engine stays and the keywords are attached to this folder, so the next report
  // says keywords are unavailable.
  TempFolder empty("velmora-host-keywords");
  ASSERT_FALSE(empty.path().empty());
  g_fakeLookup = kPathFound;
  g_fakeVariable = empty.path().string();
  EXPECT_EQ(-1, host.Initialize());  // no segmentation dictionary either
  const Run missing = run(nullptr);
  EXPECT_EQ(VELMORA_KEYWORDS_UNAVAILABLE, missing.state);
  EXPECT_TRUE(missing.words.empty());

  // With the variable absent again, the real folder is found, and naming it again brings keywords
  // back.
  g_fakeLookup = kPathAbsent;
  ASSERT_EQ(0, host.Initialize());
  EXPECT_EQ(VELMORA_KEYWORDS_MADE, run(nullptr).state);
}

// The engine is built before the lookup, so it survives the failure and accepts Begin and
// AddStruData, even with null text.
TEST_F(HostTest, FailedDictionaryLoadKeepsAUsableEngine) {
  // A folder without a "system" folder beside the executable.
  g_fakePath = std::string("no-such-folder-anywhere") + kPathSeparator + "host.exe";
  host.executablePathSource = fakeExecutablePath;
  EXPECT_EQ(-1, host.Initialize());
  ASSERT_NE(nullptr, host.engine);
  EXPECT_EQ(0, host.Begin());
  EXPECT_EQ(0, host.AddStruData(nullptr, 1));
  EXPECT_EQ(0, host.AddStruData("a", 1));
}

TEST_F(HostTest, PathWithoutFolderFailsButTheEngineStays) {
  // A path with no separator has no folder to join "system" to, and an empty path fails the same
  // way. Neither failure drops the engine.
  g_fakePath = "host.exe";
  host.executablePathSource = fakeExecutablePath;
  EXPECT_EQ(-1, host.Initialize());
  EXPECT_NE(nullptr, host.engine);
  host.executablePathSource = noExecutablePath;
  EXPECT_EQ(-1, host.Initialize());
  EXPECT_NE(nullptr, host.engine);
}

// Building the engine fails under the allocation cap, so Initialize deletes it and keeps null.
// Once the cap is lifted, the next Initialize builds a new one.
TEST_F(HostTest, EngineThatCannotBeBuiltIsNotKeptAndALaterCallRetries) {
  host.engineHeapAllocations = 1;  // heads fit, sentence records do not
  EXPECT_EQ(-1, host.Initialize());
  EXPECT_EQ(nullptr, host.engine);
  EXPECT_EQ(-1, host.Begin());
  host.engineHeapAllocations = kHeapNoLimit;
  EXPECT_EQ(0, host.Initialize());
  EXPECT_NE(nullptr, host.engine);
}

// The variable is used even though the executable's folder has no dictionary.
TEST_F(HostTest, VariableNamesTheFolderAndReplacesTheExecutablesFolder) {
  std::string real = realDictionaryDirectory();
  ASSERT_FALSE(real.empty());
  g_fakePath = std::string("no-such-folder-anywhere") + kPathSeparator + "host.exe";
  host.executablePathSource = fakeExecutablePath;
  g_fakeLookup = kPathFound;
  g_fakeVariable = real;
  EXPECT_EQ(0, host.Initialize()) << real;

  // A folder named by the variable is the only one tried.
  host.executablePathSource = executablePath;
  // With the real executable path restored, a bad or unusable variable still fails and does not
  // fall back to the executable's folder. Only an absent variable falls back.
  g_fakeVariable = "no-such-folder-anywhere";
  EXPECT_EQ(-1, host.Initialize());
  g_fakeLookup = kPathUnusable;
  EXPECT_EQ(-1, host.Initialize());
  EXPECT_NE(nullptr, host.engine);
  g_fakeLookup = kPathAbsent;
  EXPECT_EQ(0, host.Initialize());
}

// Each case fixes the variable's lookup and the executable source. Slashes in the expected path
// become kPathSeparator before the comparison, and a failed lookup must leave an empty string
// rather than the '#' fill.
TEST(DictionaryPath, VariableFirstThenTheExecutablesFolder) {
  struct Case {
    PathLookup lookup;
    const char* variable;
    ExecutablePathFunction executable;
    const char* expected;  // null: no folder
  } cases[] = {
      {kPathFound, "dictionaries", fakeExecutablePath, "dictionaries"},
      {kPathAbsent, "", fakeExecutablePath, "folder/system"},
      {kPathUnusable, "", fakeExecutablePath, nullptr},
      {kPathAbsent, "", noExecutablePath, nullptr},
  };
  g_fakePath = std::string("folder") + kPathSeparator + "host.exe";
  for (const Case& c : cases) {
    g_fakeLookup = c.lookup;
    g_fakeVariable = c.variable;
    char path[kPathBufferSize];
    std::memset(path, '#', sizeof(path));
    bool found = findDictionaryDirectory(path, sizeof(path), c.executable, fakeEnvironmentPath);
    std::string expected = c.expected == nullptr ? "" : c.expected;
    for (char& ch : expected) ch = ch == '/' ? kPathSeparator : ch;
    EXPECT_EQ(c.expected != nullptr, found) << c.lookup;
    EXPECT_EQ(expected, std::string(path)) << c.lookup;
  }
  // Sets the shared fake back to absent, as the fixture's SetUp would.
  g_fakeLookup = kPathAbsent;
}

// An empty value counts as absent, just like a variable that was never set.
TEST(DictionaryPath, EnvironmentPathReadsTheVariable) {
  const char* name = "VELMORA_TEST_FOLDER";
  char buffer[kPathBufferSize];
  setEnvironment(name, "");
  EXPECT_EQ(kPathAbsent, environmentPath(name, buffer, sizeof(buffer)));
  EXPECT_EQ(kPathAbsent, environmentPath("VELMORA_TEST_NEVER_SET", buffer, sizeof(buffer)));
  setEnvironment(name, "some-folder");
  EXPECT_EQ(kPathFound, environmentPath(name, buffer, sizeof(buffer)));
  EXPECT_STREQ("some-folder", buffer);
  // Too long for the buffer: refused, not cut.
  EXPECT_EQ(kPathUnusable, environmentPath(name, buffer, 5));
  EXPECT_STREQ("", buffer);
  setEnvironment(name, "");
}

#ifndef _WIN32
// Beyond 260 bytes the folder still loads where the system allows it.
TEST(DictionaryPath, LongFolderFromTheVariableLoads) {
  namespace fs = std::filesystem;
  // Eight 40-character folders push the path past 300 bytes, and the symlink makes the real
  // dictionary reachable there without copying it. Unlike HostTest, this host reads the real
  // environment.
  std::string real = realDictionaryDirectory();
  ASSERT_FALSE(real.empty());
  TempFolder deep("velmora_host_test_long");
  ASSERT_FALSE(deep.path().empty());
  fs::path folder = deep.path();
  for (int i = 0; i < 8; i++) folder /= std::string(40, static_cast<char>('a' + i));
  fs::create_directories(folder);
  fs::create_directory_symlink(real, folder / "system");
  std::string named = (folder / "system").string();
  ASSERT_GT(named.size(), 300u);
  setEnvironment("VELMORA_DICT_DIR", named.c_str());
  SummarizerHost host;
  int32_t result = host.Initialize();
  // Cleared before the result is checked, so a failure does not leave the variable set for later
  // tests.
  setEnvironment("VELMORA_DICT_DIR", "");
  host.ShutDown();
  EXPECT_EQ(0, result) << named;
}
#endif

// Run with the real sources: the variable, else "system" beside this
// program. The test below runs it again from a copy of this program.
TEST(DictionaryPath, RealSourcesLoadTheDictionary) {
  // This host keeps the real sources, with no fakes.
  SummarizerHost host;
  EXPECT_EQ(0, host.Initialize());
  host.ShutDown();
}

#ifdef _WIN32
// A folder whose name the ANSI code page cannot spell (Chinese, under a
// Western code page) works from the variable and beside the executable.
TEST(DictionaryPath, FolderOutsideTheAnsiCodePage) {
  namespace fs = std::filesystem;
  // The dictionary file is copied under a folder whose name is given as UTF-8 bytes. The variable
  // is then set through the wide-character call, so its value never passes through the ANSI code
  // page.
  std::string real = realDictionaryDirectory();
  ASSERT_FALSE(real.empty());
  // ci dian ce shi (dictionary test)
  TempFolder scratch("velmora_host_test");
  ASSERT_FALSE(scratch.path().empty());
  fs::path base = scratch.path() / fs::u8path("\xE8\xAF\x8D\xE5\x85\xB8\xE6\xB5\x8B\xE8\xAF\x95");
  fs::create_directories(base / "system");
  fs::copy_file(fs::path(real) / "nlpe.dict", base / "system" / "nlpe.dict");

  _wputenv_s(L"VELMORA_DICT_DIR", (base / "system").wstring().c_str());
  char path[kPathBufferSize];
  EXPECT_EQ(kPathFound, environmentPath(kDictionaryVariable, path, sizeof(path)));
  SummarizerHost host;
  EXPECT_EQ(0, host.Initialize()) << path;
  host.ShutDown();
  _wputenv_s(L"VELMORA_DICT_DIR", L"");

  // This program, copied into that folder (a Chinese file name as well).
  char self[kPathBufferSize];
  ASSERT_GT(executablePath(self, sizeof(self)), 0u);
  fs::path copy = base / fs::u8path("\xE4\xB8\xBB\xE6\x9C\xBA.exe");  // zhu ji (host)
  // The copy and the DLL it loads go into that same folder. The variable is already cleared, so
  // the copy's RealSourcesLoadTheDictionary finds "system" beside itself under the non-ANSI name;
  // an exit status of 0 means that test passed.
  fs::copy_file(self, copy);
  fs::copy_file(fs::path(self).parent_path() / "NLPE.dll", base / "NLPE.dll");
  std::wstring program = copy.wstring();
  intptr_t status =
      _wspawnl(_P_WAIT, program.c_str(), program.c_str(),
               L"--gtest_filter=DictionaryPath.RealSourcesLoadTheDictionary", nullptr);
  EXPECT_EQ(0, status);
}
#endif

// A path with no separator, or an empty one, is refused and left as it was. "/host" keeps the root
// separator and gives "/system".
TEST(DictionaryPath, FolderOfTheExecutableJoinedWithSystem) {
  struct Case {
    const char* path;
    char separator;
    const char* expected;  // null: refused
  } cases[] = {
      {"C:\\Apps\\Reader\\host.exe", '\\', "C:\\Apps\\Reader\\system"},
      {"/opt/app/bin/host", '/', "/opt/app/bin/system"},
      {"/host", '/', "/system"},
      {"host.exe", '\\', nullptr},
      {"", '/', nullptr},
  };
  for (const Case& c : cases) {
    char buffer[kPathBufferSize] = {0};
    std::strcpy(buffer, c.path);
    bool made = makeDictionaryDirectory(buffer, sizeof(buffer), c.separator);
    if (c.expected == nullptr) {
      EXPECT_FALSE(made) << c.path;
      EXPECT_STREQ(c.path, buffer);
    } else {
      EXPECT_TRUE(made) << c.path;
      EXPECT_STREQ(c.expected, buffer);
    }
  }
}

TEST(DictionaryPath, FolderThatLeavesRoomForSystemFitsTheBuffer) {
  // folder + separator + "system" + NUL: at most kPathBufferSize - 8 bytes of folder.
  const size_t most = kPathBufferSize - 8;
  for (size_t folder : {most - 1, most, most + 1, most + 5}) {
    // The buffer sits inside a larger one whose tail shows any overrun.
    char guarded[kPathBufferSize + 16];
    std::memset(guarded, '#', sizeof(guarded));
    std::string path = std::string(folder, 'd') + "\\x";
    std::memcpy(guarded, path.c_str(), path.size() + 1);
    bool made = makeDictionaryDirectory(guarded, kPathBufferSize, '\\');
    EXPECT_EQ(folder <= most, made) << folder;
    if (made) {
      EXPECT_EQ(std::string(folder, 'd') + "\\system", std::string(guarded));
    }
    // The bytes past kPathBufferSize must still be '#' whether or not the join was made.
    for (size_t i = kPathBufferSize; i < sizeof(guarded); i++) ASSERT_EQ('#', guarded[i]);
  }
}

// The returned length must match strlen, and the path must name this program and contain a
// separator.
TEST(ExecutablePath, NamesThisTestProgram) {
  char buffer[4096];
  size_t length = executablePath(buffer, sizeof(buffer));
  ASSERT_GT(length, 0u);
  EXPECT_EQ(length, std::strlen(buffer));
  EXPECT_NE(nullptr, std::strstr(buffer, "velmora_api_tests"));
  EXPECT_NE(nullptr, std::strchr(buffer, kPathSeparator));
  // Too small a buffer gives no path rather than a cut one.
  EXPECT_EQ(0u, executablePath(buffer, 4));
  EXPECT_STREQ("", buffer);
}

// In both path forms, the folder's length is the index of the last separator, and a 4-byte buffer
// gives 0.
TEST(ExecutablePath, FolderIsThePathUpToItsLastSeparatorInBothForms) {
  for (PathForm form : {kNarrowPath, kUtf8Path}) {
    std::string path(kLongPathBufferSize, '\0');
    size_t length = form == kUtf8Path ? executablePathUtf8(&path[0], path.size())
                                      : executablePath(&path[0], path.size());
    ASSERT_GT(length, 0u);
    path.resize(length);
    char folder[kLongPathBufferSize];
    ASSERT_EQ(path.rfind(kPathSeparator), executableFolder(folder, sizeof(folder), form));
    EXPECT_EQ(path.substr(0, path.rfind(kPathSeparator)), folder);
    EXPECT_EQ(0u, executableFolder(folder, 4, form));
  }
}

// The command helper takes an empty variable as absent and gives the UTF-8 folder beside the
// executable. A named folder is taken as given, without checking that it exists, and `installed`
// comes back false both times.
TEST(DictionaryPath, CommandsUseTheVariableElseTheFolderBesideTheExecutable) {
  char expected[kLongPathBufferSize];
  ASSERT_GT(executablePathUtf8(expected, sizeof(expected)), 0u);
  ASSERT_TRUE(makeDictionaryDirectory(expected, sizeof(expected), kPathSeparator));
  char path[kLongPathBufferSize];
  bool installed = true;
  setEnvironment("VELMORA_DICT_DIR", "");
  ASSERT_TRUE(commandDictionaryFolder(path, sizeof(path), kUtf8Path, &installed));
  EXPECT_STREQ(expected, path);
  EXPECT_FALSE(installed);
  // A named folder is used whether it exists or not.
  setEnvironment("VELMORA_DICT_DIR", "no-such-folder");
  ASSERT_TRUE(commandDictionaryFolder(path, sizeof(path), kUtf8Path, &installed));
  EXPECT_STREQ("no-such-folder", path);
  EXPECT_FALSE(installed);
  setEnvironment("VELMORA_DICT_DIR", "");
}

}  // namespace
}  // namespace velmora
