#include "platform/line_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/descriptor_io.h"
#include "tests/support/read_to_end.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_platform.h"

namespace vask {
namespace {

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LineWriter, WritesEachLineInOrderWithTheCountsWhereLinesWereLost) {
  test::TempDir dir;
  Result<UniqueFd> file = OpenForAppending(dir / "lines");
  ASSERT_TRUE(file) << file.Error();
  const int fd = file->Get();
  LineWriter plain(fd);
  plain.Write("a");
  plain.Write({"b", "c"}, 2);  // two lost by the caller before b
  ASSERT_TRUE(plain.Drain(10000));
  LineWriter prefixed(fd, LineWriter::kCapacity, "vask-gateway: ");
  prefixed.Write({"d"}, 1);
  ASSERT_TRUE(prefixed.Drain(10000));
  EXPECT_EQ(FileText(dir / "lines"),
            "a\n2 log lines dropped\nb\nc\nvask-gateway: 1 log line dropped\nd\n");
}

// A reader that stalls: every Write returns at once, and once the reader is back each line has
// been written whole and in order, or counted by the line that stands where it would have been
// (with the lines the caller said it lost). The newest line is always kept.
TEST(LineWriter, AStalledReaderHoldsUpNoWriteAndEveryLineIsWrittenOrCounted) {
  test::PipeEnds pipe = test::MakePipe(4096);
  const std::string padding(1000, '.');  // the queue's 16 lines are more than the pipe holds
  const auto numbered = [&](int n) { return std::to_string(n) + " " + padding; };
  constexpr int kWrites = 2000;
  int number = 0;
  std::string printed;
  std::thread reader;
  std::uint64_t countedDropped = 0;
  {
    LineWriter writer(std::move(pipe.write), 16);
    for (int i = 0; i < kWrites; ++i, ++number) {
      if (i % 100 == 99) {
        number += 3;  // three lost on the way here
        writer.Write({numbered(number)}, 3);
      } else {
        writer.Write(numbered(number));
      }
    }
    EXPECT_FALSE(writer.Drain(0));
    reader = std::thread([&] { printed = test::ReadToEnd(pipe.read.Get()); });
    EXPECT_TRUE(writer.Drain(10000));
    writer.Write("end");
    countedDropped = writer.Dropped();
  }  // the writer writes what it holds, then closes the pipe: the reader sees its end
  reader.join();

  const std::regex dropped(R"(([0-9]+) log lines? dropped)");
  const std::regex line("([0-9]+) " + padding);
  int next = 0;
  int droppedLines = 0;
  std::istringstream in(printed);
  std::string text;
  for (; std::getline(in, text) && text != "end";) {
    std::smatch match;
    if (std::regex_match(text, match, dropped)) {
      droppedLines += std::stoi(match[1]);
      next += std::stoi(match[1]);
    } else {
      ASSERT_TRUE(std::regex_match(text, match, line)) << text;
      EXPECT_EQ(std::stoi(match[1]), next) << "a line lost or out of order";
      ++next;
    }
  }
  EXPECT_EQ(next, number);
  EXPECT_GT(droppedLines, 3 * (kWrites / 100));  // more than the caller's own losses
  EXPECT_EQ(countedDropped, static_cast<std::uint64_t>(droppedLines));  // the status page's count
  EXPECT_TRUE(printed.ends_with(numbered(number - 1) + "\nend\n"));
}

TEST(OpenForAppending, AppendsToTheFileOrMakesItAndSaysWhyNot) {
  test::TempDir dir;
  std::ofstream(dir / "trace", std::ios::binary) << "before\n";
  for (const char* name : {"trace", "new"}) {
    SCOPED_TRACE(name);
    Result<UniqueFd> file = OpenForAppending(dir / name);
    ASSERT_TRUE(file) << file.Error();
    ASSERT_TRUE(WriteAll(file->Get(), "x\n"));
  }
  EXPECT_EQ(FileText(dir / "trace"), "before\nx\n");
  EXPECT_EQ(FileText(dir / "new"), "x\n");
  const Result<UniqueFd> missing = OpenForAppending(dir / "no-folder" / "trace");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Error(), test::NoSuchFolderText());
}

}  // namespace
}  // namespace vask
