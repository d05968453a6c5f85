#pragma once
// A program run in a process of its own, for the probes whose figures are a process's: its CPU time and
// its largest resident size (a process's peak memory starts from that of the process it was forked from,
// so a probe measures each case in a fresh one).
#include <QByteArray>
#include <QList>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline double BenchCpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What a child wrote on standard output, how it ended and what it used.
struct BenchChildRun {
    QByteArray output;
    int status = 0;
    rusage usage{};
    bool StoppedByLimit() const
    {
        return WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL);
    }
    bool EndedNormally() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    double PeakMb() const { return double(usage.ru_maxrss) / 1024.0; }
};

// Runs `argv` (the program first), at most `seconds` of CPU and 4 GB of address space when `seconds` > 0.
inline BenchChildRun RunBenchChild(const QList<QByteArray>& argv, int seconds)
{
    BenchChildRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    std::vector<char*> args;
    for (const QByteArray& a : argv) args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (seconds > 0) {
            const rlimit cpu{rlim_t(seconds), rlim_t(seconds) + 10}, space{rlim_t(4) << 30, rlim_t(4) << 30};
            setrlimit(RLIMIT_CPU, &cpu);
            setrlimit(RLIMIT_AS, &space);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
    close(fds[0]);
    wait4(pid, &run.status, 0, &run.usage);
    return run;
}
