// The journals behind one interface: the one list of keys that the file journal writes and the
// database keeps a column of each, a database's name without its password, a file journal opened
// and printed by name.
#include "journal_store.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "checksum.h"
#include "common/file_text.h"
#include "common/temp_folder.h"

namespace corvane {
namespace {

using corvane_tests::Spit;
using corvane_tests::TempFolder;

std::set<std::string> KeysOf(const JournalEntry& entry) {
  const QJsonObject object =
      QJsonDocument::fromJson(QByteArray::fromStdString(Journal::Line(entry))).object();
  std::set<std::string> keys;
  for (auto key = object.begin(); key != object.end(); ++key) keys.insert(key.key().toStdString());
  return keys;
}

// Every field set: a stopped part after a cut line, with its serial's SQTP record, the failure's
// report, the pulse watch's warning and the checksum the batch journals.
JournalEntry Everything(bool code_protected) {
  JournalEntry e;
  e.time = "2026-12-20T17:40:12Z";
  e.part = 3;
  e.serial = 0x1234;
  e.serial_used = true;
  e.file = "prog.hex";
  e.sha256 = std::string(64, 'a');
  e.config = 0x3F32;
  e.ids = IdWords{0x3F81, 0x3F82, 0x3F83, 0x3F84};
  e.serial_record = SerialRecord{2, std::string(64, 'b'), 0x400, {0x3434, 0x3412}};
  e.outcome = "stopped";
  e.report = {"Write Err Report", "[0007h]-[061Ah - 0218h]"};
  e.detail = "why";
  e.signal = "SIGINT";
  e.phase = "programming";
  e.stop_word = 7;
  e.seconds = 1.5;
  e.pulses = PulseFigures{28, true, 100, 100.5, 101, 4100};
  e.pulse_warning = 1000;
  e.bit_wait_us = 10;
  e.after_cut_line = true;
  e.socket = 2;
  DeviceChecksum checksum;
  checksum.code_protected = code_protected;
  e.extra.push_back(ChecksumJournalKey(checksum));
  return e;
}

TEST(JournalKeysTest, TheFileJournalWritesTheListsKeysAndNoOther) {
  std::set<std::string> written = KeysOf(Everything(false));
  const std::set<std::string> protected_keys = KeysOf(Everything(true));
  written.insert(protected_keys.begin(), protected_keys.end());
  std::set<std::string> listed;
  for (std::string_view key : kJournalKeys) listed.insert(std::string(key));
  EXPECT_EQ(written, listed);
  EXPECT_EQ(listed.size(), kJournalKeys.size()) << "a key listed twice";
  EXPECT_TRUE(std::is_sorted(kJournalKeys.begin(), kJournalKeys.end()));
}

TEST(JournalNameTest, ADatabasesPasswordIsNeverShown) {
  const struct {
    const char* given;
    const char* shown;
  } kCases[] = {
      {"postgresql://line:s3cret@db.example/parts", "postgresql://line:***@db.example/parts"},
      {"postgres://line:p%40ss@db:5433/parts?sslmode=require",
       "postgres://line:***@db:5433/parts?sslmode=require"},
      {"postgresql://line@db/parts?password=s3cret&sslmode=require",
       "postgresql://line@db/parts?password=***&sslmode=require"},
      {"postgresql://line:a@b@/parts?host=/run/pg&password=x",
       "postgresql://line:***@/parts?host=/run/pg&password=***"},
      {"postgresql:///parts?host=/run/postgresql", "postgresql:///parts?host=/run/postgresql"},
      {"postgresql://db/parts", "postgresql://db/parts"},
      {"postgresql://line:@db/parts", "postgresql://line:***@db/parts"},
      {"parts.journal.jsonl", "parts.journal.jsonl"},
      {"user:pw@file.jsonl", "user:pw@file.jsonl"},  // a file's name is shown as given
  };
  for (const auto& c : kCases) EXPECT_EQ(MaskedJournalName(c.given), c.shown) << c.given;
}

TEST(JournalNameTest, OnlyAPostgresqlUriIsADatabase) {
  EXPECT_TRUE(IsDatabaseJournal("postgresql://db/parts"));
  EXPECT_TRUE(IsDatabaseJournal("postgres://db/parts"));
  EXPECT_FALSE(IsDatabaseJournal("postgresql:/db"));
  EXPECT_FALSE(IsDatabaseJournal("parts.jsonl"));
  EXPECT_FALSE(IsDatabaseJournal("./postgresql://x"));
}

TEST(JournalStoreTest, AFileJournalOpensByNameAndPrintsAsItsOwnLines) {
  TempFolder folder;
  const std::string path = folder / "parts.jsonl";
  JournalEntry first = Everything(false);
  first.part = 1;
  first.after_cut_line = false;
  JournalEntry second = first;
  second.part = 2;
  const std::string text = Journal::Line(first) + "\n" + Journal::Line(second);  // no line end
  Spit(path, text);
  std::string error;
  const auto store = OpenJournalStore(path, error);
  ASSERT_TRUE(store) << error;
  EXPECT_FALSE(store->SharesSerials());
  EXPECT_EQ(store->history().last_part, 2);
  EXPECT_EQ(store->ClaimPart({}, {}).status, ClaimResult::Status::kError);
  std::string lines;
  std::vector<std::string> notes;
  ASSERT_TRUE(JournalLines(path, lines, notes, error)) << error;
  EXPECT_EQ(lines, text + "\n");
  EXPECT_TRUE(notes.empty());
  // Not a journal: refused, naming it.
  Spit(path, "not json\n");
  EXPECT_FALSE(JournalLines(path, lines, notes, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
}  // namespace corvane
