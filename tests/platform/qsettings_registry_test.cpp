// The registry layer on a real INI file: keys nest, two programs on one file keep
// each other's values, and a file that cannot keep anything says so.
#include "platform/qt/qsettings_registry.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace trimwell {
namespace {

class QSettingsStore : public ::testing::Test {
 protected:
  QSettingsStore() : registry(std::make_unique<QSettingsRegistry>(dir.file("Trimwell.ini"))) {}
  void reopen() { registry = std::make_unique<QSettingsRegistry>(dir.file("Trimwell.ini")); }

  test::TempDir dir;
  std::unique_ptr<Registry> registry;
};

TEST_F(QSettingsStore, TwoStationsKeepEachOthersValues) {
  QSettingsRegistry other(dir.file("Trimwell.ini"));
  ASSERT_TRUE(registry->createKey("Software\\Korvane\\Trimwell\\sensor1"));
  ASSERT_TRUE(other.createKey("Software\\Korvane\\Trimwell\\sensor2"));
  registry->setDword("Software\\Korvane\\Trimwell\\sensor1", "Num Cals", 1);
  other.setDword("Software\\Korvane\\Trimwell\\sensor2", "Num Cals", 2);
  registry->flush();
  other.flush();
  QSettingsRegistry fresh(dir.file("Trimwell.ini"));
  std::uint32_t a = 0, b = 0;
  EXPECT_TRUE(fresh.queryDword("Software\\Korvane\\Trimwell\\sensor1", "Num Cals", a));
  EXPECT_TRUE(fresh.queryDword("Software\\Korvane\\Trimwell\\sensor2", "Num Cals", b));
  EXPECT_EQ(a + b, 3u);
  // Saving goes through a temporary file renamed into place: nothing else is left.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// The settings may name the lab's store and its login. QSettings writes the file
// from the event loop, long before the station flushes it or ends (or is killed):
// it is its owner's alone from that first write, whatever the umask.
TEST_F(QSettingsStore, FileIsItsOwnersAloneFromTheFirstWrite) {
  int argc = 0;
  std::unique_ptr<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, nullptr);
  const mode_t before = umask(022);
  ASSERT_TRUE(registry->createKey("Software\\Korvane\\Trimwell"));
  EXPECT_TRUE(registry->setString("Software\\Korvane\\Trimwell", "Records", u"postgresql://trimwell:secret@lab/records"));
  QCoreApplication::processEvents();
  umask(before);
  struct stat kept {};
  ASSERT_EQ(stat(dir.file("Trimwell.ini").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 077, 0u) << std::oct << (kept.st_mode & 0777);
}

// A settings file that is no regular file, or one that cannot be written: the store
// neither blocks nor pretends, and says why nothing will be kept.
TEST_F(QSettingsStore, StoreThatCannotKeepAnythingSaysWhy) {
  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  QSettingsRegistry overFifo(fifo);
  EXPECT_EQ(overFifo.keepingProblem(), fifo + " is not a regular file");
  EXPECT_FALSE(overFifo.createKey("Software\\Korvane\\Trimwell\\sensor1"));
  std::uint32_t value = 0;
  EXPECT_FALSE(overFifo.queryDword("Software\\Korvane\\Trimwell\\sensor1", "Num Cals", value));
  overFifo.flush();

  dir.write("blocker", std::string("a file where a folder should be"));
  const std::string unwritable = dir.file("blocker/Trimwell.ini");
  QSettingsRegistry blocked(unwritable);
  EXPECT_EQ(blocked.keepingProblem(), unwritable + " cannot be written");
  EXPECT_FALSE(blocked.createKey("Software\\Korvane\\Trimwell\\sensor1"));

  EXPECT_EQ(registry->keepingProblem(), "");
}

TEST_F(QSettingsStore, MissingKeyCannotBeOpened) {
  EXPECT_FALSE(registry->openKey("Software\\Korvane\\Trimwell\\sensor5"));
  ASSERT_TRUE(registry->createKey("Software\\Korvane\\Trimwell\\sensor5\\meas1"));
  registry->setDword("Software\\Korvane\\Trimwell\\sensor5\\meas1", "disable", 1);
  registry->flush();
  reopen();
  EXPECT_TRUE(registry->openKey("Software\\Korvane\\Trimwell\\sensor5\\meas1"));
  EXPECT_TRUE(registry->openKey("Software\\Korvane\\Trimwell\\sensor5"));
  EXPECT_FALSE(registry->openKey("Software\\Korvane\\Trimwell\\sensor6"));
}

// A key's default value sits under the name "Default", as the user's store has the
// wireless port's name.
TEST_F(QSettingsStore, DefaultValueKeepsItsName) {
  const std::string key = "Software\\Korvane\\Lumeno\\VentrixPort";
  ASSERT_TRUE(registry->createKey(key));
  ASSERT_TRUE(registry->setString(key, "", u"\\\\.\\ttyUSB0"));
  registry->flush();
  reopen();
  std::u16string port;
  EXPECT_TRUE(registry->queryString(key, "Default", port));
  EXPECT_EQ(port, u"\\\\.\\ttyUSB0");
}

}  // namespace
}  // namespace trimwell
