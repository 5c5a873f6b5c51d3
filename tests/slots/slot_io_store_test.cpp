/*
 * Checks the fixed layout of the slot file byte by byte, and what the operations do when the file,
 * slot or channel cannot be used. A text record takes 32 bytes and a slot 3200: its name comes
 * first, and channel c starts 32 * (c + 1) bytes in. Words take two bytes in blocks of 200 per
 * slot, with firmware from 30000 and counts and channel statuses from 32000. The tests write
 * through the store and compare the raw file, or place raw bytes and read them through the store.
 * Refusals are checked by running one list of operations against each obstacle.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/record_file.h"
#include "slots/slot_io_store.h"
#include "tests/support/test_gateway.h"

namespace vask {
namespace {

// Slot 7's last block starts at 32000 + 7 * 200 = 33400, and its channel 98 status takes bytes
// 33598 and 33599, so the layout ends at 33600.
constexpr std::size_t kFullFile = 33600;

class SlotIoStoreTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the store exists before its file does.
  SlotIoStoreTest() { test::MakeZeroFile(path, kFullFile); }

  std::string Bytes() const { return test::FileBytes(path); }
  // Puts raw bytes into the file at a byte position, as an older program might have left them.
  void Poke(std::size_t position, std::string_view bytes) {
    // Opening for both in and out keeps the present contents, where out alone would empty the
    // file. The file must already exist.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(position));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  test::TempDir dir;
  std::filesystem::path path = dir / "SlotIO.io";
  SlotIoStore store{path};
};

TEST_F(SlotIoStoreTest, ThirtyOneCharactersFillARecordAndThirtyTwoAreRefused) {
  const std::string text31(31, 'T');
  // Slot 2 begins at 6400 and channel 5 lies 6 records in: 6400 + 6 * 32 = 6592. The 31 characters
  // and the CR use all 32 bytes.
  ASSERT_EQ(store.WriteStoredChannelRecord(2, 5, text31), 0);
  EXPECT_EQ(Bytes().substr(6592, 32), text31 + "\r");
  std::string read;
  EXPECT_EQ(store.ReadStoredChannelRecord(2, 5, read), 0);
  EXPECT_EQ(read, text31);

  // A 32nd character would leave no room for the CR, so the text is refused whole, not cut, and no
  // byte of the file may change.
  const std::string before = Bytes();
  EXPECT_EQ(store.WriteStoredChannelRecord(2, 5, std::string(32, 'U')), store_result::kTooLong);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(SlotIoStoreTest, ShorterTextKeepsTheStaleBytesAfterItsCr) {
  ASSERT_EQ(store.WriteStoredModuleName(1, "LONGERTEXT"), 0);
  ASSERT_EQ(store.WriteStoredModuleName(1, "ABC"), 0);
  // ABC and its CR cover LONG; ERTEXT and the first CR stay behind. The length 12 is spelled out
  // because the compared bytes end in a NUL.
  EXPECT_EQ(Bytes().substr(3200, 12), std::string("ABC\rERTEXT\r\0", 12));
  std::string read;
  store.ReadStoredModuleName(1, read);
  EXPECT_EQ(read, "ABC");
}

TEST_F(SlotIoStoreTest, TextReadStopsBeforeCrLfOrNulAndTakes31BytesAtMost) {
  struct Case {
    std::string_view bytes;
    const char* text;
  };
  // Fills the record with no terminator at all; the read leaves out the 32nd byte, where the CR
  // would stand. The string must outlive cases, which holds a view of it.
  const std::string full(32, 'X');
  const Case cases[] = {
      {std::string_view("ABC\rold", 7), "ABC"}, {std::string_view("\0ABC\r", 5), ""},
      {std::string_view("AB\0CD\r", 6), "AB"},  {std::string_view("AB\nCD\r", 6), "AB"},
      {std::string_view("AB\r\nCD", 6), "AB"},  {full, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
      {std::string_view("\nAB\r", 4), ""},
  };
  for (const Case& c : cases) {
    // Record 7 starts at 224. It is zeroed first because the 32 X of one case would otherwise
    // remain behind the shorter text of the next.
    Poke(32 * 7, std::string(32, '\0'));
    Poke(32 * 7, c.bytes);
    // Preset to show that an empty record clears the caller's string, unlike a read past the end,
    // which leaves it alone.
    std::string read = "left over";
    EXPECT_EQ(store.ReadTextRecord(7, read), 0);
    EXPECT_EQ(read, c.text) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST_F(SlotIoStoreTest, ReadsBeyondTheEndSucceedWithoutData) {
  // The file is 3265 bytes long, while channel 2 would start at 3200 + 3 * 32 = 3296.
  test::MakeZeroFile(path, 3200 + 32 + 32 + 1);  // ends one byte into slot 1's channel 1
  std::string text = "caller's";
  EXPECT_EQ(store.ReadStoredChannelRecord(1, 2, text), 0);
  EXPECT_EQ(text, "caller's");

  // A word behaves differently from a text here: it comes back as 0 and does not keep its old
  // value. Slot 3's count would stand at 32000 + 3 * 200 = 32600.
  std::uint16_t word = 0xBEEF;
  EXPECT_EQ(store.ReadStoredChannelCount(3, word), 0);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(Bytes().size(), 3200u + 32 + 32 + 1);  // a read never extends the file
}

TEST_F(SlotIoStoreTest, WordsAreLittleEndianAtTheirFixedPositions) {
  ASSERT_EQ(store.WriteStoredFirmware(1, 0x1234), 0);
  std::string expected(kFullFile, '\0');
  expected[30200] = '\x34';
  expected[30201] = '\x12';
  EXPECT_EQ(Bytes(), expected);
  std::uint16_t word = 0;
  store.ReadStoredFirmware(1, word);
  EXPECT_EQ(word, 0x1234);
}

// Each slot operation reaches exactly its own bytes; slot 2 and channel 5 are the layout's
// worked example.
TEST_F(SlotIoStoreTest, EachSlotOperationWritesOnlyItsRecord) {
  struct Case {
    const char* what;
    std::function<int(SlotIoStore&)> write;
    std::size_t position;
    std::string bytes;
  };
  // For slot 2 the firmware stands at 30000 + 2 * 200 = 30400 and the count at 32000 + 2 * 200 =
  // 32400. Channel 5's status lies 6 words after the count, at 32412.
  const Case cases[] = {
      {"name", [](SlotIoStore& s) { return s.WriteStoredModuleName(2, "NM"); }, 6400, "NM\r"},
      {"record", [](SlotIoStore& s) { return s.WriteStoredChannelRecord(2, 5, "$6!0"); }, 6592,
       "$6!0\r"},
      {"firmware", [](SlotIoStore& s) { return s.WriteStoredFirmware(2, 0xA204); }, 30400,
       "\x04\xA2"},
      {"count", [](SlotIoStore& s) { return s.WriteStoredChannelCount(2, 0x0102); }, 32400,
       "\x02\x01"},
      {"status", [](SlotIoStore& s) { return s.WriteStoredChannelStatus(2, 5, 6); }, 32412,
       std::string("\x06\0", 2)},
      {"last status", [](SlotIoStore& s) { return s.WriteStoredChannelStatus(7, 98, 0xFFFF); },
       33598, "\xFF\xFF"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh file that is compared in full, so a stray byte anywhere fails the
    // test.
    test::MakeZeroFile(path, kFullFile);
    std::string expected(kFullFile, '\0');
    expected.replace(c.position, c.bytes.size(), c.bytes);
    EXPECT_EQ(c.write(store), 0) << c.what;
    EXPECT_EQ(Bytes(), expected) << c.what;
  }
}

// The results of the writes are not looked at: a write that failed shows as a wrong value when
// read back.
TEST_F(SlotIoStoreTest, ReadsGiveBackWhatTheWritesStored) {
  store.WriteStoredModuleName(6, "QX217");
  store.WriteStoredChannelRecord(6, 98, "#01!x");
  store.WriteStoredChannelCount(6, 98);
  store.WriteStoredChannelStatus(6, 1, 5);
  std::string name, record;
  std::uint16_t count = 0, status = 0;
  EXPECT_EQ(store.ReadStoredModuleName(6, name), 0);
  EXPECT_EQ(store.ReadStoredChannelRecord(6, 98, record), 0);
  EXPECT_EQ(store.ReadStoredChannelCount(6, count), 0);
  EXPECT_EQ(store.ReadStoredChannelStatus(6, 1, status), 0);
  EXPECT_EQ(name, "QX217");
  EXPECT_EQ(record, "#01!x");
  EXPECT_EQ(count, 98);
  EXPECT_EQ(status, 5);
}

// Every slot operation, with the store and buffers it works on.
struct Operation {
  const char* what;
  // True when the channel takes part, so that a bad channel must be refused.
  bool perChannel;
  std::function<int(SlotIoStore&, std::string&, std::uint16_t&)> run;
};

// The lambdas copy slot and channel, so the list stays usable after this function returns. Neither
// number is checked here, because some tests pass bad ones on purpose. A slot operation gets the
// refusal checks only by being in this list.
std::vector<Operation> AllOperations(int slot, int channel) {
  return {
      {"WriteStoredFirmware", false,
       [=](SlotIoStore& s, auto&, auto&) { return s.WriteStoredFirmware(slot, 1); }},
      {"ReadStoredFirmware", false,
       [=](SlotIoStore& s, auto&, auto& w) { return s.ReadStoredFirmware(slot, w); }},
      {"WriteStoredChannelCount", false,
       [=](SlotIoStore& s, auto&, auto&) { return s.WriteStoredChannelCount(slot, 1); }},
      {"ReadStoredChannelCount", false,
       [=](SlotIoStore& s, auto&, auto& w) { return s.ReadStoredChannelCount(slot, w); }},
      {"WriteStoredChannelStatus", true,
       [=](SlotIoStore& s, auto&, auto&) { return s.WriteStoredChannelStatus(slot, channel, 1); }},
      {"ReadStoredChannelStatus", true,
       [=](SlotIoStore& s, auto&, auto& w) { return s.ReadStoredChannelStatus(slot, channel, w); }},
      {"WriteStoredModuleName", false,
       [=](SlotIoStore& s, auto&, auto&) { return s.WriteStoredModuleName(slot, "N"); }},
      {"ReadStoredModuleName", false,
       [=](SlotIoStore& s, auto& t, auto&) { return s.ReadStoredModuleName(slot, t); }},
      {"WriteStoredChannelRecord", true,
       [=](SlotIoStore& s, auto&, auto&) {
         return s.WriteStoredChannelRecord(slot, channel, "$6!0");
       }},
      {"ReadStoredChannelRecord", true,
       [=](SlotIoStore& s, auto& t, auto&) { return s.ReadStoredChannelRecord(slot, channel, t); }},
  };
}

// Runs op and expects result with the caller's buffers left as they were.
void ExpectRefused(SlotIoStore& store, const Operation& op, int result) {
  // The starting values make any change visible, including a word set to 0 as a read past the end
  // would do.
  std::string text = "kept";
  std::uint16_t word = 0xBEEF;
  EXPECT_EQ(op.run(store, text, word), result) << op.what;
  EXPECT_EQ(text, "kept") << op.what;
  EXPECT_EQ(word, 0xBEEF) << op.what;
}

TEST_F(SlotIoStoreTest, AbsentFileFailsEveryOperationAndIsNeverCreated) {
  std::filesystem::remove(path);
  for (const Operation& op : AllOperations(3, 1)) {
    ExpectRefused(store, op, store_result::kFailed);
    EXPECT_FALSE(std::filesystem::exists(path)) << op.what;
  }
  // 40 characters are too long as well, yet the absent file decides the result: kFailed and not
  // kTooLong.
  EXPECT_EQ(store.WriteTextRecord(0, std::string(40, 'L')), store_result::kFailed);
}

// A FIFO would block the worker in open(); a folder is no file of records.
TEST_F(SlotIoStoreTest, FifoOrFolderInPlaceOfTheFileFailsEveryOperationAtOnce) {
  bool noFifo = false;
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "folder");
    std::filesystem::remove_all(path);
    if (fifo && !test::MakeFifo(path)) {
      // Only noted here, because skipping at once would end the test before the folder is tried.
      noFifo = true;
      continue;
    }
    if (!fifo) std::filesystem::create_directory(path);
    for (const Operation& op : AllOperations(3, 1)) ExpectRefused(store, op, store_result::kFailed);
  }
  if (noFifo) GTEST_SKIP() << "this system's files have no FIFO: only the folder was tried";
}

// Channel 99 of slot 2 would be slot 3's stored name, channel 0 is no downloaded channel, and a
// slot outside 0..7 has no block at all.
TEST_F(SlotIoStoreTest, ChannelsOutside1To98AndUnknownSlotsTouchNothing) {
  struct Case {
    int slot;
    int channel;
    int result;
    bool channelOnly;  // only the channel operations are refused
  };
  // Channel 99 of slot 2 would start at 6400 + 100 * 32 = 9600, which is 3 * 3200. Channel -1 of
  // slot 0 would land on byte 0, slot 0's own name. A bad channel has its own result code, while a
  // bad slot gives kFailed for operations with and without a channel.
  const Case cases[] = {
      {2, 99, store_result::kChannelOutOfRange, true},
      {2, 0, store_result::kChannelOutOfRange, true},
      {0, -1, store_result::kChannelOutOfRange, true},
      {8, 1, store_result::kFailed, false},
      {-1, 1, store_result::kFailed, false},
  };
  // Gives every slot a name, so that a channel write landing on one, or a read returning one,
  // shows up.
  for (int slot = 0; slot < 8; ++slot) store.WriteStoredModuleName(slot, "STORED");
  const std::string before = Bytes();
  for (const Case& c : cases) {
    for (const Operation& op : AllOperations(c.slot, c.channel)) {
      // These operations ignore the channel, and with a valid slot they would succeed.
      if (c.channelOnly && !op.perChannel) continue;
      SCOPED_TRACE(testing::Message() << "slot " << c.slot << " channel " << c.channel);
      ExpectRefused(store, op, c.result);
    }
  }
  EXPECT_EQ(Bytes(), before);
}

// Passes every call to the real file, except those it is told to fail. Counts the files it
// hands out that are still open.
class FailingFileSystem final : public RecordFileSystem {
 public:
  bool failSeek = false;
  long writeLimit = -1;  // > = 0: a write puts at most this many bytes
  int openFiles = 0;

  Result<std::unique_ptr<RecordFile>> OpenExisting(const std::filesystem::path& path) override {
    auto file = real_.OpenExisting(path);
    if (!file) return file;
    return std::make_unique<File>(*this, std::move(*file));
  }

 private:
  // Refers back to its owner, so a switch takes effect even on files already open. The owner must
  // outlive the file.
  class File final : public RecordFile {
   public:
    File(FailingFileSystem& owner, std::unique_ptr<RecordFile> real)
        : owner_(owner), real_(std::move(real)) {
      // Counted up here and down in the destructor, so openFiles returns to 0 only when each file
      // has been let go, also after an error.
      ++owner_.openFiles;
    }
    ~File() override { --owner_.openFiles; }
    Result<void> Seek(long offset) override {
      if (owner_.failSeek) return SystemFailure(ESPIPE);
      return real_->Seek(offset);
    }
    Result<std::size_t> Read(std::span<char> bytes) override { return real_->Read(bytes); }
    Result<std::size_t> Write(std::span<const char> bytes) override {
      // Shortens the span and returns the real file's smaller count, as a partial write does: no
      // error, just fewer bytes than asked.
      if (owner_.writeLimit >= 0 && static_cast<long>(bytes.size()) > owner_.writeLimit)
        bytes = bytes.first(static_cast<std::size_t>(owner_.writeLimit));
      return real_->Write(bytes);
    }
    Result<void> Flush() override { return real_->Flush(); }

   private:
    FailingFileSystem& owner_;
    std::unique_ptr<RecordFile> real_;
  };

  SystemRecordFileSystem real_;
};

TEST_F(SlotIoStoreTest, PartialWordWriteFailsAndClosesTheFile) {
  FailingFileSystem files;
  SlotIoStore failing(path, files);
  // Lets 1 of the 2 bytes out. The file reports this as a success with a count of 1, so only
  // comparing the count reveals the loss.
  files.writeLimit = 1;
  EXPECT_EQ(failing.WriteStoredFirmware(1, 0x1234), store_result::kFailed);
  EXPECT_EQ(files.openFiles, 0);
  EXPECT_EQ(Bytes()[30200], '\x34');  // the byte that did go out stays: the word is reported lost
}

TEST_F(SlotIoStoreTest, PositionThatCannotBeSetFailsEveryOperationAndClosesTheFile) {
  FailingFileSystem files;
  SlotIoStore failing(path, files);
  files.failSeek = true;
  // Slot 1, channel 1 and the file are all valid, so the failed seek alone must bring the refusal,
  // for reads as well as writes.
  for (const Operation& op : AllOperations(1, 1)) {
    ExpectRefused(failing, op, store_result::kFailed);
    EXPECT_EQ(files.openFiles, 0) << op.what;
  }
  EXPECT_EQ(Bytes(), std::string(kFullFile, '\0'));
}

TEST_F(SlotIoStoreTest, WritingBeyondTheEndExtendsTheFile) {
  test::MakeZeroFile(path, 100);
  // Slot 0's count stands at 32000, so its 2 bytes take the file from 100 to 32002 bytes.
  ASSERT_EQ(store.WriteStoredChannelCount(0, 3), 0);
  const std::string bytes = Bytes();
  ASSERT_EQ(bytes.size(), 32002u);
  EXPECT_EQ(bytes.substr(32000), "\x03" + std::string(1, '\0'));
}

}  // namespace
}  // namespace vask
