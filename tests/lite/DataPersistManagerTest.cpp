// The background save queue: order and collapse of tasks, completion, failures, saves
// finishing at process exit, and stores surviving a save process killed at any moment.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "StoreTestSupport.h"
#include "lite/DataPersistManager.h"
#include "lite/Log.h"
#include "lite/PersistUtils.h"
#include "lite/TextFilesSource.h"
#include "support/LogCapture.h"

extern char** environ;

using Vantor::Persist::DataPersistManager;
using Vantor::Persist::IPersistTask;
using Vantor::Persist::TextDataSaveTask;
using Vantor::Persist::Source::TextFilesSource;
using namespace StoreTest;

namespace {

// ---- texts of the child processes: deterministic per (round, key), 1 byte to 24 KB

std::string RoundText(int round, int key) {
    std::string head = "r" + std::to_string(round) + "k" + std::to_string(key) + ":";
    uint32_t x = static_cast<uint32_t>(round * 7919 + key * 104729 + 1);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const size_t len = x % 24000;
    std::string body(len, ' ');
    for (size_t i = 0; i < len; ++i) body[i] = static_cast<char>('a' + (x + i * 31) % 26);
    return head + body;
}

std::string KeyName(int key) { return "key_" + std::to_string(key); }

// The child processes are this test program started again with VANTOR_STORE_CHILD set;
// they do their work before any test runs and leave through exit().
//   "exit DIR N"   queue N saves and leave at once: the saves must still reach the disk.
//   "burst DIR N"  save rounds of N keys for ever, printing "done R" after each round.
int RunChildIfAsked() {
    const char* mode = std::getenv("VANTOR_STORE_CHILD");
    if (!mode) return 0;
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Error;
    const std::string spec = mode;
    const size_t a = spec.find(' '), b = spec.rfind(' ');
    const std::string what = spec.substr(0, a), dir = spec.substr(a + 1, b - a - 1);
    const int keys = std::atoi(spec.c_str() + b + 1);
    TextFilesSource store(dir, TestKey());
    if (what == "exit") {
        for (int k = 0; k < keys; ++k) store.Create(KeyName(k), RoundText(0, k));
        std::exit(0);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        for (int k = 0; k < keys; ++k) store.Create(KeyName(k), RoundText(round, k));
        while (!DataPersistManager::IsCompleted()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::printf("done %d\n", round);
        std::fflush(stdout);
    }
}
[[maybe_unused]] const int kChild = RunChildIfAsked();

struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's standard output
};

Child Spawn(const std::string& mode) {
    Child c;
    int fds[2];
    if (::pipe(fds) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("VANTOR_STORE_CHILD=", 0) != 0) env.emplace_back(*e);
    env.push_back("VANTOR_STORE_CHILD=" + mode);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=-*";  // the child never gets to the tests
    char* argv[] = {self.data(), filter.data(), nullptr};
    if (posix_spawn(&c.pid, self.c_str(), &fa, nullptr, argv, envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads the child's output until `until` appears, EOF, or the time limit.
std::string ReadUntil(int fd, const std::string& until, int limitMs) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (got.find(until) == std::string::npos) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// ---- tasks that record what ran, and one that holds the save thread until released

struct Journal {
    std::mutex m;
    std::vector<std::string> lines;
    void Add(std::string s) {
        std::lock_guard<std::mutex> g(m);
        lines.push_back(std::move(s));
    }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> g(m);
        return lines;
    }
};

class RecordTask : public IPersistTask {
public:
    RecordTask(Journal& j, std::string dir, std::string name, std::string label)
        : j_(j), dir_(std::move(dir)), name_(std::move(name)), label_(std::move(label)) {}
    std::string_view Name() const override { return name_; }
    std::string_view Directory() const override { return dir_; }
    void Execute() override { j_.Add(dir_ + "/" + name_ + ":" + label_); }

private:
    Journal& j_;
    std::string dir_, name_, label_;
};

class GateTask : public IPersistTask {
public:
    explicit GateTask(std::string name = "gate", std::string dir = "d") : name_(std::move(name)), dir_(std::move(dir)) {}
    std::string_view Name() const override { return name_; }
    std::string_view Directory() const override { return dir_; }
    void Execute() override {
        std::unique_lock<std::mutex> l(m_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(l, [&] { return open_; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::seconds(10), [&] { return entered_; });
    }
    void Open() {
        std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::string name_, dir_;
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false, open_ = false;
};

class ThrowingTask : public IPersistTask {
public:
    std::string_view Name() const override { return "boom"; }
    void Execute() override { throw std::runtime_error("disk on fire"); }
};

}  // namespace

TEST(DataPersistManagerTest, RunsOfTheSameFileCollapseToTheirLastTask) {
    ASSERT_TRUE(WaitSaves());
    struct Step {
        const char* dir;
        const char* name;
        const char* label;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"A1 A2 B A3", {{"d", "A", "1"}, {"d", "A", "2"}, {"d", "B", "-"}, {"d", "A", "3"}}, {"d/A:2", "d/B:-", "d/A:3"}},
        {"save then delete", {{"d", "A", "save"}, {"d", "A", "delete"}}, {"d/A:delete"}},
        {"delete then save", {{"d", "A", "delete"}, {"d", "A", "save"}}, {"d/A:save"}},
        {"same name, other folder", {{"d1", "A", "1"}, {"d2", "A", "2"}}, {"d1/A:1", "d2/A:2"}},
    };
    for (const auto& c : cases) {
        Journal j;
        auto gate = std::make_shared<GateTask>();
        DataPersistManager::Append(gate);
        ASSERT_TRUE(gate->WaitEntered());
        for (const auto& s : c.steps) DataPersistManager::Append(std::make_shared<RecordTask>(j, s.dir, s.name, s.label));
        gate->Open();
        ASSERT_TRUE(WaitSaves());
        EXPECT_EQ(j.Get(), c.ran) << c.what;
    }
}

TEST(DataPersistManagerTest, ATakenTaskIsNotCollapsedWithALaterOne) {
    Journal j;
    auto gate = std::make_shared<GateTask>("A", "d");
    DataPersistManager::Append(gate);
    ASSERT_TRUE(gate->WaitEntered());
    // The thread has taken gate (name A) and runs it; Runing stays up until it has finished.
    EXPECT_TRUE(DataPersistManager::Runing());
    EXPECT_FALSE(DataPersistManager::IsCompleted());
    DataPersistManager::Append(std::make_shared<RecordTask>(j, "d", "A", "later"));
    gate->Open();
    ASSERT_TRUE(WaitSaves());
    EXPECT_EQ(j.Get(), std::vector<std::string>{"d/A:later"});
    EXPECT_FALSE(DataPersistManager::Runing());
}

TEST(DataPersistManagerTest, NullTaskChangesNothing) {
    ASSERT_TRUE(WaitSaves());
    DataPersistManager::Append(nullptr);
    EXPECT_FALSE(DataPersistManager::Runing());
    EXPECT_TRUE(DataPersistManager::IsCompleted());
    EXPECT_EQ(DataPersistManager::First(), nullptr);
}

TEST(DataPersistManagerTest, StoresInTwoFoldersKeepTheirOwnFileOfTheSameKey) {
    TempDir dir;
    TextFilesSource s1(dir / "one", {}), s2(dir / "two", {});
    auto gate = std::make_shared<GateTask>();
    DataPersistManager::Append(gate);
    ASSERT_TRUE(gate->WaitEntered());
    s1.Create("k", "first");
    s2.Create("k", "second");
    gate->Open();
    ASSERT_TRUE(WaitSaves());
    EXPECT_EQ(TextFilesSource(dir / "one", {}).Get("k"), std::optional<std::string>("first"));
    EXPECT_EQ(TextFilesSource(dir / "two", {}).Get("k"), std::optional<std::string>("second"));
}

TEST(DataPersistManagerTest, FailuresAreLoggedAndCounted) {
    TempDir dir;
    TextFilesSource store(dir.str(), {});
    fs::create_directory(dir.path() / "taken");  // a folder where the file should go
    VantorTest::LogCapture log;
    const int64_t before = DataPersistManager::FailureCount();
    store.Create("taken", "text");
    DataPersistManager::Append(std::make_shared<ThrowingTask>());
    ASSERT_TRUE(WaitSaves());
    EXPECT_EQ(DataPersistManager::FailureCount(), before + 2);
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("Save data file error : ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "Save data error, name=boom, message=disk on fire");
    // The cache keeps the new state; nothing is left half-written.
    EXPECT_EQ(store.Get("taken"), std::optional<std::string>("text"));
    EXPECT_FALSE(fs::exists(dir.path() / Vantor::Utils::PersistUtils::TempFolderName / "taken"));

    // A store whose folder went away: the write fails, is counted, and nothing is created.
    TempDir gone;
    TextFilesSource lost(gone / "store", {});
    fs::remove_all(gone.path() / "store");
    lost.Create("k", "v");
    ASSERT_TRUE(WaitSaves());
    EXPECT_EQ(DataPersistManager::FailureCount(), before + 3);
    EXPECT_FALSE(fs::exists(gone.path() / "store"));
}

TEST(DataPersistManagerTest, EveryTaskRunsWhileThreadsComeAndGo) {
    // Appends race the thread's final step; none may be lost.
    std::atomic<int> ran{0};
    class Count : public IPersistTask {
    public:
        Count(std::atomic<int>& n, int i) : n_(n), name_(std::to_string(i)) {}
        std::string_view Name() const override { return name_; }
        void Execute() override { n_.fetch_add(1); }

    private:
        std::atomic<int>& n_;
        std::string name_;
    };
    const int total = 3000;
    for (int i = 0; i < total; ++i) {
        DataPersistManager::Append(std::make_shared<Count>(ran, i));
        if (i % 3 == 0) std::this_thread::yield();
        if (i % 100 == 0) {
            ASSERT_TRUE(WaitSaves());
        }
    }
    ASSERT_TRUE(WaitSaves());
    EXPECT_EQ(ran.load(), total);
}

TEST(DataPersistManagerTest, WritesReplaceFilesWithoutLeavingTemporaries) {
    TempDir dir;
    TextFilesSource store(dir.str(), TestKey());
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 20; ++k) store.Create(KeyName(k), RoundText(r, k));
    ASSERT_TRUE(WaitSaves());
    auto entries = Entries(dir.path());
    // Only the store's files and its (empty) folder for files being written.
    ASSERT_EQ(entries.size(), 21u);
    EXPECT_TRUE(fs::is_empty(dir.path() / Vantor::Utils::PersistUtils::TempFolderName));
    TextFilesSource again(dir.str(), TestKey());
    for (int k = 0; k < 20; ++k) EXPECT_EQ(again.Get(KeyName(k)), std::optional<std::string>(RoundText(4, k)));
}

TEST(DataPersistManagerTest, QueuedSavesFinishBeforeTheProcessEnds) {
    TempDir dir;
    const int keys = 150;
    Child c = Spawn("exit " + dir.str() + " " + std::to_string(keys));
    ASSERT_GT(c.pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    ::close(c.out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    VantorTest::LogCapture log;
    TextFilesSource store(dir.str(), TestKey());
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_EQ(store.Keys().size(), static_cast<size_t>(keys));
    for (int k = 0; k < keys; ++k) EXPECT_EQ(store.Get(KeyName(k)), std::optional<std::string>(RoundText(0, k)));
}

// A save process killed at random moments: on reopening, each key holds the text of the
// last finished round or of the round under way, every file passes its check, and the
// folder holds nothing but the store's files.
TEST(DataPersistManagerTest, StoreSurvivesKillsAtRandomMoments) {
    const int keys = 12, kills = 40;
    std::mt19937 rng(12345);
    int midRound = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int attempt = 0; attempt < kills && std::chrono::steady_clock::now() < deadline; ++attempt) {
        TempDir dir;
        Child c = Spawn("burst " + dir.str() + " " + std::to_string(keys));
        ASSERT_GT(c.pid, 0);
        std::string out = ReadUntil(c.out, "ready\n", 20000);
        ASSERT_NE(out.find("ready\n"), std::string::npos) << out;
        // A few rounds pass before most kills; some land in the very first round.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(rng)));
        ::kill(c.pid, SIGKILL);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        out += ReadUntil(c.out, "\x01", 2000);  // the rest, up to EOF
        ::close(c.out);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        int done = -1;
        for (size_t p = out.find("done "); p != std::string::npos; p = out.find("done ", p + 1))
            done = std::max(done, std::atoi(out.c_str() + p + 5));

        VantorTest::LogCapture log;
        TextFilesSource store(dir.str(), TestKey());
        EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
        bool sawNew = false, sawOld = false;
        for (int k = 0; k < keys; ++k) {
            auto text = store.Get(KeyName(k));
            if (!text) {
                EXPECT_EQ(done, -1) << "key " << k << " lost after round " << done;
                continue;
            }
            const int round = std::atoi(text->c_str() + 1);
            EXPECT_TRUE(round == done || round == done + 1) << "key " << k << " round " << round << " done " << done;
            EXPECT_EQ(*text, RoundText(round, k));
            (round == done ? sawOld : sawNew) = true;
        }
        if (sawOld && sawNew) ++midRound;
        // Nothing but the keys' files (the leftovers of the killed save are gone).
        for (const auto& name : Entries(dir.path())) EXPECT_TRUE(store.Has(name)) << name;
    }
    // The kills must also have landed inside rounds, not only between them (the sanitizer
    // builds are too slow for the kill times to reach inside a round reliably).
#ifndef VANTOR_SANITIZED
    EXPECT_GT(midRound, 0);
#endif
}
