/*
 * Checks how the summarizer host starts, fails and shuts down, and how it finds its dictionary
 * folder. Each HostTest runs on a fresh host that TearDown shuts down. Tests steer Initialize by
 * swapping executablePathSource for fakes that read g_fakePath, or by capping
 * engineHeapAllocations. This lets dictionary loading fail while the engine stays, or lets the
 * engine itself fail to build. The DictionaryPath tests rewrite a path buffer in place, and
 * ExecutablePath queries the running test program.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/dictionary_path.h"
#include "api/summarizer_host.h"
#include "platform/exe_path.h"

namespace velmora {
namespace {

// Executable paths the host can be given in place of the real one.
std::string g_fakePath;
// Copies g_fakePath and its terminator only when both fit, so "host.exe" needs 9 bytes. Otherwise
// it returns 0 and writes nothing, like a failed lookup.
size_t fakeExecutablePath(char* buffer, size_t capacity) {
  if (g_fakePath.size() + 1 > capacity) return 0;
  std::memcpy(buffer, g_fakePath.c_str(), g_fakePath.size() + 1);
  return g_fakePath.size();
}
// Acts as a platform that gives no path at all: an empty string of length 0.
size_t noExecutablePath(char* buffer, size_t) {
  buffer[0] = '\0';
  return 0;
}

class HostTest : public ::testing::Test {
 protected:
  void TearDown() override { host.ShutDown(); }
  SummarizerHost host;
};

TEST_F(HostTest, WithoutEngineEveryCallGivesItsCodeAndTouchesNothing) {
  char text[] = "abc";
  char output[8] = "keep";
  EXPECT_EQ(0, host.ShutDown());
  EXPECT_EQ(0, host.ShutDown());
  EXPECT_EQ(-1, host.Begin());
  EXPECT_EQ(-1, host.AddStruData("abcdef", 1));
  // The untouched "keep" and "abc" checked below show that End with no engine writes to neither
  // buffer.
  EXPECT_EQ(-1, host.End(text, output, sizeof(output), 5, 0));
  EXPECT_STREQ("keep", output);
  EXPECT_STREQ("abc", text);
}

TEST_F(HostTest, RepeatedInitializeKeepsTheEngineAndItsCounts) {
  ASSERT_EQ(0, host.Initialize());
  SummaryEngine* engine = host.engine;
  ASSERT_NE(nullptr, engine);
  ASSERT_EQ(0, host.Begin());
  int32_t slot;
  ASSERT_EQ(kNewWord, engine->addWord("abc", 3, &slot));
  // A second Initialize must keep the same engine and the word counts already collected.
  EXPECT_EQ(0, host.Initialize());
  EXPECT_EQ(engine, host.engine);
  EXPECT_EQ(3, engine->wordTable[slot].count);
  EXPECT_EQ(0, host.ShutDown());
  EXPECT_EQ(nullptr, host.engine);
  EXPECT_EQ(-1, host.Begin());
}

TEST_F(HostTest, FailedDictionaryLoadKeepsAUsableEngine) {
  // A folder without a "system" folder beside the executable.
  g_fakePath = std::string("no-such-folder-anywhere") + kPathSeparator + "host.exe";
  host.executablePathSource = fakeExecutablePath;
  // Initialize reports -1 because the dictionary cannot load, yet the engine is kept and accepts a
  // request, even with null data.
  EXPECT_EQ(-1, host.Initialize());
  ASSERT_NE(nullptr, host.engine);
  EXPECT_EQ(0, host.Begin());
  EXPECT_EQ(0, host.AddStruData(nullptr, 1));
  EXPECT_EQ(0, host.AddStruData("a", 1));
}

TEST_F(HostTest, PathWithoutFolderFailsButTheEngineStays) {
  g_fakePath = "host.exe";
  host.executablePathSource = fakeExecutablePath;
  EXPECT_EQ(-1, host.Initialize());
  EXPECT_NE(nullptr, host.engine);
  host.executablePathSource = noExecutablePath;
  EXPECT_EQ(-1, host.Initialize());
  EXPECT_NE(nullptr, host.engine);
}

TEST_F(HostTest, EngineThatCannotBeBuiltIsNotKeptAndALaterCallRetries) {
  // One allocation lets the heads be allocated but not the sentence records. The unusable engine
  // must then be dropped rather than kept.
  host.engineHeapAllocations = 1;  // heads fit, sentence records do not
  EXPECT_EQ(-1, host.Initialize());
  EXPECT_EQ(nullptr, host.engine);
  EXPECT_EQ(-1, host.Begin());
  host.engineHeapAllocations = kHeapNoLimit;
  EXPECT_EQ(0, host.Initialize());
  EXPECT_NE(nullptr, host.engine);
}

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
    // Replaces whatever follows the last separator with "system", so "/host" becomes "/system". A
    // path with no separator, including the empty one, is refused and left unchanged.
    bool made = makeDictionaryDirectory(buffer, c.separator);
    if (c.expected == nullptr) {
      EXPECT_FALSE(made) << c.path;
      EXPECT_STREQ(c.path, buffer);
    } else {
      EXPECT_TRUE(made) << c.path;
      EXPECT_STREQ(c.expected, buffer);
    }
  }
}

TEST(DictionaryPath, FolderOfAtMost252BytesFitsTheBuffer) {
  // A 252-byte folder needs 252 + 1 + 6 + 1 = 260 bytes for the folder, separator, "system" and
  // terminator. The test expects that to fit and every longer folder to be refused.
  for (size_t folder : {251u, 252u, 253u, 257u}) {
    // The buffer sits inside a larger one whose tail shows any overrun.
    char guarded[kPathBufferSize + 16];
    std::memset(guarded, '#', sizeof(guarded));
    std::string path = std::string(folder, 'd') + "\\x";
    std::memcpy(guarded, path.c_str(), path.size() + 1);
    bool made = makeDictionaryDirectory(guarded, '\\');
    EXPECT_EQ(folder <= 252, made) << folder;
    if (made) {
      EXPECT_EQ(std::string(folder, 'd') + "\\system", std::string(guarded));
    }
    // Every byte past kPathBufferSize must still be '#', on success and on refusal alike.
    for (size_t i = kPathBufferSize; i < sizeof(guarded); i++) ASSERT_EQ('#', guarded[i]);
  }
}

TEST(ExecutablePath, NamesThisTestProgram) {
  char buffer[4096];
  size_t length = executablePath(buffer, sizeof(buffer));
  ASSERT_GT(length, 0u);
  EXPECT_EQ(length, std::strlen(buffer));
  EXPECT_NE(nullptr, std::strstr(buffer, "velmora_engine_tests"));
  EXPECT_NE(nullptr, std::strchr(buffer, kPathSeparator));
  // Too small a buffer gives no path rather than a cut one.
  EXPECT_EQ(0u, executablePath(buffer, 4));
  EXPECT_STREQ("", buffer);
}

}  // namespace
}  // namespace velmora
