// Test child for the process runner tests. Each argument is one step, done in order:
//   argv              print "ARGC=n" and every argument as "ARG[i]=<value>" (i from 1), then exit
//   out:TEXT          TEXT and LF on standard output      err:TEXT   the same on standard error
//   nonl:TEXT         TEXT without LF on standard output  hex:HH..   raw bytes on standard output
//   sleep:MS          sleep                                ignint     ignore SIGINT
//   waitint:MS        sleep in small steps (SIGINT with default handling ends the program)
//   lines:N:LEN       N lines of LEN characters (and LF), written in large blocks
//   big:N             N bytes "x" and LF in one write     closeout   close standard output and error
//   pgid              "PID=<pid> PGID=<pgid>"              stdin      "STDIN=<bytes read>"
//   sigint            "SIGINT=IGN" or "SIGINT=DFL"         touch:PATH create the file
//   exit:N            exit with N                          orphan:MS  leave a child that sleeps MS
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

void WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            std::_Exit(3);
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void WriteStr(int fd, const std::string& s) { WriteAll(fd, s.data(), s.size()); }

void SleepMs(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool Starts(const char* s, const char* prefix, const char** rest) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(s, prefix, n) != 0) return false;
    *rest = s + n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* r = nullptr;
        if (std::strcmp(a, "argv") == 0) {
            WriteStr(1, "ARGC=" + std::to_string(argc) + "\n");
            for (int k = 1; k < argc; ++k) WriteStr(1, "ARG[" + std::to_string(k) + "]=" + argv[k] + "\n");
            return 0;
        } else if (Starts(a, "out:", &r)) {
            WriteStr(1, std::string(r) + "\n");
        } else if (Starts(a, "err:", &r)) {
            WriteStr(2, std::string(r) + "\n");
        } else if (Starts(a, "nonl:", &r)) {
            WriteStr(1, r);
        } else if (Starts(a, "hex:", &r)) {
            std::string bytes;
            for (; r[0] && r[1]; r += 2)
                bytes.push_back(static_cast<char>(std::strtol(std::string(r, 2).c_str(), nullptr, 16)));
            WriteStr(1, bytes);
        } else if (Starts(a, "sleep:", &r)) {
            SleepMs(std::atol(r));
        } else if (std::strcmp(a, "ignint") == 0) {
            std::signal(SIGINT, SIG_IGN);
        } else if (Starts(a, "waitint:", &r)) {
            const long total = std::atol(r);
            for (long t = 0; t < total; t += 10) SleepMs(10);
        } else if (Starts(a, "lines:", &r)) {
            const long n = std::atol(r);
            const char* colon = std::strchr(r, ':');
            const long len = colon ? std::atol(colon + 1) : 80;
            std::string line(static_cast<size_t>(len), 'a');
            for (long k = 0; k < len; ++k) line[static_cast<size_t>(k)] = static_cast<char>('a' + k % 26);
            line.push_back('\n');
            std::string block;
            for (long k = 0; k < n; ++k) {
                block += line;
                if (block.size() >= 65536) {
                    WriteStr(1, block);
                    block.clear();
                }
            }
            WriteStr(1, block);
        } else if (Starts(a, "big:", &r)) {
            std::string s(static_cast<size_t>(std::atol(r)), 'x');
            s.push_back('\n');
            WriteStr(1, s);
        } else if (std::strcmp(a, "closeout") == 0) {
            ::close(1);
            ::close(2);
        } else if (std::strcmp(a, "pgid") == 0) {
            WriteStr(1, "PID=" + std::to_string(::getpid()) + " PGID=" + std::to_string(::getpgrp()) + "\n");
        } else if (std::strcmp(a, "stdin") == 0) {
            char buf[64];
            const ssize_t n = ::read(0, buf, sizeof buf);
            WriteStr(1, "STDIN=" + std::to_string(n) + "\n");
        } else if (std::strcmp(a, "sigint") == 0) {
            struct sigaction sa {};
            sigaction(SIGINT, nullptr, &sa);
            WriteStr(1, sa.sa_handler == SIG_IGN ? "SIGINT=IGN\n" : "SIGINT=DFL\n");
        } else if (Starts(a, "touch:", &r)) {
            const int fd = ::open(r, O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) ::close(fd);
        } else if (Starts(a, "exit:", &r)) {
            return std::atoi(r);
        } else if (Starts(a, "orphan:", &r)) {
            const long ms = std::atol(r);
            if (::fork() == 0) {
                SleepMs(ms);
                std::_Exit(0);
            }
        } else {
            WriteStr(2, std::string("RunnerChild: unknown step ") + a + "\n");
            return 2;
        }
    }
    return 0;
}
