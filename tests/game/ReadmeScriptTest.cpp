// The README's "Writing a game script" followed to the letter: its hello script, written
// to a fresh folder, booted with the README's commands against the reference server, once
// as a package and once in local development mode.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>

#include <fmt/format.h>

#include "lite/Settings.h"
#include "support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The README's section on game scripts, up to the next top-level heading.
std::string ScriptSection() {
    const std::string readme = ReadText(fs::path(VANTOR_SOURCE_DIR) / "README.md");
    const auto start = readme.find("\n## Writing a game script\n");
    if (start == std::string::npos) return {};
    const auto end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The file the section's `cat > hello/InitMain.cs <<'EOF'` block writes, unindented.
std::string HelloScript(const std::string& section) {
    const std::string open = "    cat > hello/InitMain.cs <<'EOF'\n";
    auto p = section.find(open);
    if (p == std::string::npos) return {};
    p += open.size();
    std::string out;
    for (;;) {
        auto nl = section.find('\n', p);
        if (nl == std::string::npos) return {};
        std::string line = section.substr(p, nl - p);
        p = nl + 1;
        if (line == "    EOF") return out;
        out += (line.starts_with("    ") ? line.substr(4) : line) + "\n";
    }
}

int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

struct Mode {
    const char* name;
    std::vector<std::string> options;  // after "./run.sh --script hello"
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class ReadmeScriptTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vantor_readme_" + std::to_string(rd()));
        fs::create_directories(dir / "hello");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

}  // namespace

TEST_P(ReadmeScriptTest, TheHelloScriptRunsWithTheCommandsGiven) {
    const std::string section = ScriptSection();
    ASSERT_FALSE(section.empty()) << "README.md has no section \"Writing a game script\"";
    std::string command = "./run.sh --script hello";
    for (const auto& o : GetParam().options) command += " " + o;
    ASSERT_NE(section.find("\n    " + command + "\n"), std::string::npos) << "the README no longer says " << command;
    const std::string script = HelloScript(section);
    std::smatch said;
    ASSERT_TRUE(std::regex_search(script, said, std::regex("Log\\.Info\\(\"([^\"]+)\"\\)"))) << script;
    std::ofstream(dir / "hello" / "InitMain.cs") << script;

    // The build is there already: run.sh skips its set-up, and keeps its files and port to this test.
    ::setenv("VANTOR_SKIP_SETUP", "1", 1);
    ::setenv("VANTOR_BUILD", VANTOR_BINARY_DIR, 1);
    ::setenv("VANTOR_RUN_DIR", (dir / "run").c_str(), 1);
    ::setenv("VANTOR_PORT", std::to_string(FreePort()).c_str(), 1);
    std::vector<std::string> argv{"bash", VANTOR_SOURCE_DIR "/run.sh", "--script", (dir / "hello").string()};
    argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
    argv.insert(argv.end(), {"--fps", "0", "--seconds", "20"});
    VantorTest::ChildProcess run(argv);
    std::string out;
    while (auto line = run.ReadLine(30)) out += *line + "\n";
    const int code = run.Stop();

    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("[Info]  " + said[1].str() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("vantor_client: the game's entry point Zelk.Tarvo.InitMain.Main ran"), std::string::npos) << out;
    // The key scrambles the package and is never printed (in hex, either case).
    std::string hex, lower = out;
    for (size_t i = 0; i < 8; ++i) hex += fmt::format("{:02x}", Vantor::Kandu::Net::Settings::Defaults().SysDataKey[i]);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find(hex), std::string::npos) << "the key was printed";
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadmeScriptTest,
                         ::testing::Values(Mode{"Packaged", {}}, Mode{"Local", {"--local"}}),
                         [](const auto& info) { return std::string(info.param.name); });
