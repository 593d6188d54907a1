// Runs a command and reports its CPU time and peak resident memory:
//
//   trifacet_measure REPORT COMMAND [ARGS...]
//
// writes "USER_SECONDS SYSTEM_SECONDS MAXRSS_KIB STATUS WALL_SECONDS
// CONTEXT_SWITCHES" to the file REPORT.
// A small launcher keeps the caller's memory out of the child's peak RSS,
// which Linux carries over from the process that calls exec.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::FILE* report = std::fopen(argv[1], "w");
    if (!report) return 2;
    std::fprintf(report, "%ld.%06ld %ld.%06ld %ld %d %.6f %ld\n", static_cast<long>(usage.ru_utime.tv_sec),
                 static_cast<long>(usage.ru_utime.tv_usec), static_cast<long>(usage.ru_stime.tv_sec),
                 static_cast<long>(usage.ru_stime.tv_usec), usage.ru_maxrss,
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), wall,
                 usage.ru_nvcsw + usage.ru_nivcsw);
    return std::fclose(report) == 0 ? 0 : 2;
}
