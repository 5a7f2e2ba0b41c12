// Hearing of saves through the kernel's notifications: which events make a
// file whole, which only ask for a look, that a burst of saves comes out as
// one, and that a watch given notifications reports a save without waiting
// for its next look at the disk. The files and the notifications are real;
// the watches' time is passed in.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "watch/file_watch.h"
#include "watch/notifications.h"

namespace {

class NotificationsTest : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/notifications_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/0.ctr";
    write(path_, "rooms");
    setOld(path_);
    notifications_ = watch::startNotifications();
    ASSERT_NE(notifications_, nullptr) << "no inotify here";
  }
  void TearDown() override {
    if (held_ >= 0) close(held_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  static void write(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  // Written as editors and chamber-build save: a new file renamed over it.
  void save(const std::string& path, const std::string& bytes) {
    write(dir_ + "/.new", bytes);
    ASSERT_EQ(rename((dir_ + "/.new").c_str(), path.c_str()), 0);
  }
  // A modification time long ago, so that no clock tick hides a write.
  static void setOld(const std::string& path) {
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // Waits until what the kernel says of the followed files can be taken, at
  // most seconds; false when it says nothing.
  bool heard(double seconds = 1) { return watch::waitForNotice(*notifications_, seconds); }

  std::string dir_, path_;
  int held_ = -1;  // a descriptor left open for writing
  std::unique_ptr<watch::Notifications> notifications_;
};

TEST_F(NotificationsTest, EachEventIsHeardAsASaveOrAsActivity) {
  const struct {
    const char* what;
    void (*change)(NotificationsTest&);
    watch::Notice notice;
  } cases[] = {
      {"renamed into place", [](NotificationsTest& t) { t.save(t.path_, "other rooms"); }, watch::Notice::saved},
      {"rewritten in place and closed", [](NotificationsTest& t) { write(t.path_, "ROOMS"); },
       watch::Notice::saved},
      {"removed", [](NotificationsTest& t) { ASSERT_EQ(unlink(t.path_.c_str()), 0); }, watch::Notice::activity},
      {"touched", [](NotificationsTest& t) { setOld(t.path_); }, watch::Notice::activity},
      {"saved, then written to again and still open",
       [](NotificationsTest& t) {
         t.save(t.path_, "other rooms");
         t.held_ = open(t.path_.c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(t.held_, 0);
         ASSERT_EQ(::write(t.held_, "x", 1), 1);
       },
       watch::Notice::activity},
      {"another file of the directory saved", [](NotificationsTest& t) { t.save(t.dir_ + "/other", "x"); },
       watch::Notice::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(path_, "rooms");
    notifications_ = watch::startNotifications();
    ASSERT_NE(notifications_, nullptr);
    watch::follow(*notifications_, path_);
    c.change(*this);
    EXPECT_EQ(heard(c.notice == watch::Notice::none ? 0.1 : 1), c.notice != watch::Notice::none);
    EXPECT_EQ(watch::takeNotice(*notifications_, path_), c.notice);
    EXPECT_EQ(watch::takeNotice(*notifications_, path_), watch::Notice::none) << "handed out once";
  }
}

// chamber-build renames its three files into place one after the other: the
// first is not handed out while the others may still come.
TEST_F(NotificationsTest, ABurstOfSavesIsHandedOutOnceAllIsQuiet) {
  const std::string obj = dir_ + "/chamber.obj";
  write(obj, "v");
  watch::follow(*notifications_, path_);
  watch::follow(*notifications_, obj);
  save(obj, "v v");
  save(path_, "other rooms");
  EXPECT_EQ(watch::takeNotice(*notifications_, obj), watch::Notice::none) << "within the quiet time";
  EXPECT_TRUE(watch::waitForNotice(*notifications_, 5));
  EXPECT_EQ(watch::takeNotice(*notifications_, obj), watch::Notice::saved);
  EXPECT_EQ(watch::takeNotice(*notifications_, path_), watch::Notice::saved);
  EXPECT_FALSE(watch::waitForNotice(*notifications_, 0.05)) << "nothing more to hear";
}

TEST_F(NotificationsTest, AFileInADirectoryThatAppearsLaterIsHeardOnceFollowedAgain) {
  const std::string later = dir_ + "/later/physics.txt";
  watch::follow(*notifications_, later);
  ASSERT_EQ(mkdir((dir_ + "/later").c_str(), 0755), 0);
  write(later, "gravity 0.03");
  EXPECT_FALSE(heard(0.1));
  EXPECT_EQ(watch::takeNotice(*notifications_, later), watch::Notice::none) << "its directory was not there";
  watch::follow(*notifications_, later);
  save(later, "gravity 0.04");
  EXPECT_TRUE(heard());
  EXPECT_EQ(watch::takeNotice(*notifications_, later), watch::Notice::saved);
}

// A watch with notifications reports a save at the first call after it, far
// inside the half second between its looks at the disk; polling alone would
// not look yet.
TEST_F(NotificationsTest, AWatchReportsASaveWithoutWaitingForItsNextLook) {
  const struct {
    const char* what;
    bool everySave;
    std::string contents;
    bool reported;
  } cases[] = {
      {"new contents", false, "other rooms", true},
      {"the same contents saved again", false, "rooms", false},
      {"the same contents, for a watch of every save", true, "rooms", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(path_, "rooms");
    setOld(path_);
    notifications_ = watch::startNotifications();  // heard of nothing before the watches begin
    ASSERT_NE(notifications_, nullptr);
    watch::FileWatch polled = watch::startWatching(path_, 0);
    watch::FileWatch notified = watch::startWatching(path_, 0, notifications_.get());
    polled.everySave = notified.everySave = c.everySave;
    EXPECT_FALSE(heard(0.1));
    EXPECT_FALSE(watch::fileChanged(notified, 0.01)) << "nothing yet";
    save(path_, c.contents);
    EXPECT_TRUE(heard());
    EXPECT_FALSE(watch::fileChanged(polled, 0.02));
    EXPECT_EQ(watch::fileChanged(notified, 0.02), c.reported);
    EXPECT_FALSE(watch::fileChanged(notified, 0.6)) << "the next look finds it known";
    EXPECT_FALSE(watch::fileChanged(notified, 1.2));
  }
}

// A file written without being closed is read once it may have settled, at
// exactly the settle time after the last write heard of, not at the look
// after that.
TEST_F(NotificationsTest, AFileStillBeingWrittenIsLookedAtAgainWhenItMayHaveSettled) {
  watch::FileWatch w = watch::startWatching(path_, 0, notifications_.get());
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, " and more", 9), 9);
  EXPECT_TRUE(heard());
  EXPECT_FALSE(watch::fileChanged(w, 0.125)) << "heard, looked at, not settled";
  EXPECT_FALSE(watch::fileChanged(w, 0.125 + watch::kSettleTime / 2));
  EXPECT_TRUE(watch::fileChanged(w, 0.125 + watch::kSettleTime)) << "before the next poll at 0.625";
  close(fd);
  EXPECT_TRUE(heard());
  EXPECT_FALSE(watch::fileChanged(w, 0.4)) << "the close is a save of what was read";
}

}  // namespace
