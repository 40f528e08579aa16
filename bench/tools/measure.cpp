// Runs a program as a whole process and reports its wall time and peak resident size:
//   measure [-o OUT] PROGRAM ARGS...
// and prints one JSON line {"wall": s, "cpu": s, "peak_kb": k, "status": n} (cpu: user
// and system time). The program's stdout
// goes to OUT when given (else to /dev/null); its stderr is left as it is.
//
// A program started straight from a large process (Python, say) inherits that process's
// peak resident size across exec, and wait4 then reports the larger figure. Started
// from this small program, the peak is the program's own (plus this program's few
// hundred KB, the same for every program measured).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    int first = 1;
    const char* out = "/dev/null";
    if (argc > 2 && std::strcmp(argv[1], "-o") == 0) {
        out = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [-o OUT] PROGRAM ARGS...\n", argv[0]);
        return 2;
    }
    const int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "measure: cannot open %s: %s\n", out, std::strerror(errno));
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "measure: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (pid == 0) {
        ::dup2(fd, 1);
        ::execvp(argv[first], argv + first);
        std::fprintf(stderr, "measure: cannot run %s: %s\n", argv[first], std::strerror(errno));
        ::_exit(127);
    }
    ::close(fd);
    int status = 0;
    rusage ru{};
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::printf("{\"wall\": %.6f, \"cpu\": %.6f, \"peak_kb\": %ld, \"status\": %d}\n", wall, cpu, ru.ru_maxrss, code);
    return code == 0 ? 0 : 1;
}
