/*
 * Starts child processes, asks them to end and collects their exit status, and turns command lines
 * into argument lists and back. A child's process id stays in the Process object from a successful
 * Start until Wait collects it, and while it is held another Start is refused. WaitForAnyEnd only
 * looks for an ended child without collecting it, so Wait must still be called to get the exit
 * code. SplitCommandLine feeds the command-line form of Start, while CurrentCommandLine rebuilds a
 * line in the quoting that SplitCommandLine reads.
 */
#include "Platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Posix/Spawn.h"
#include "Platform/Time.h"

extern char** environ;

namespace Platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NeedsQuotes(std::string_view text)
{
    return text.empty() || text.find_first_of(" \t\"") != std::string_view::npos;
}

// The whole text in quotes. Backslashes are doubled only where a quote follows them,
// since anywhere else they stand for themselves.
std::string QuoteWhole(std::string_view text)
{
    // Backslashes are counted, not written, until the next character shows what they mean. For
    // a\"b one backslash is pending at the quote, so 1 * 2 + 1 = 3 are written before it, giving
    // "a\\\"b".
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled too; otherwise the
    // last one would escape that quote and the argument would run on.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// Expects the status of a child that has ended. An exit with 3 gives 3; an end by signal 9 gives
// 128 + 9 = 137.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

} // namespace

// A blank line gives an empty list. Otherwise the first element is the program, read by simpler
// rules than the arguments after it.
std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && IsBlank(line[i]))
        ++i;
    if (i == n)
        return arguments;
    // The program knows no escapes: a path may end in a backslash.
    std::string program;
    if (line[i] == '"') {
        const size_t end = line.find('"', i + 1);
        // An unclosed quote takes the rest of the line. Text directly after a closing quote is not
        // part of the program: "a"b gives the program a and then the argument b.
        program = std::string(line.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
        i = end == std::string_view::npos ? n : end + 1;
    } else {
        while (i < n && !IsBlank(line[i]))
            program += line[i++];
    }
    arguments.push_back(std::move(program));
    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i == n)
            break;
        // Quotes may open and close in the middle of an argument, and blanks end it only outside
        // them. A bare "" still reaches the push below, as an empty argument.
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                size_t backslashes = 0;
                while (i < n && line[i] == '\\')
                    ++backslashes, ++i;
                if (i < n && line[i] == '"') {
                    // Each pair before a quote yields one backslash, and an odd one left over
                    // makes the quote literal. Three give one backslash and a literal quote; two
                    // give one backslash and leave the quote for the next pass, where it is
                    // handled as an ordinary quote.
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (line[i] == '"') {
                // Inside quotes, two quotes stand for one.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += line[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string QuoteCommandLineArgument(std::string_view argument)
{
    // For name=value with a plain name only the value is quoted, even when it needs none: a=b c
    // becomes a="b c". Splitting joins the two parts again into one argument.
    const size_t equals = argument.find('=');
    if (equals != std::string_view::npos && equals > 0 && !NeedsQuotes(argument.substr(0, equals)))
        return std::string(argument.substr(0, equals + 1)) + QuoteWhole(argument.substr(equals + 1));
    return NeedsQuotes(argument) ? QuoteWhole(argument) : std::string(argument);
}

std::string CurrentCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string line;
    size_t start = 0;
    bool first = true;
    while (start < raw.size()) {
        // Arguments are separated by null bytes, so two in a row mean an empty argument, which is
        // written as "". If the file cannot be read, raw is empty and so is the result.
        size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        const std::string_view argument(raw.data() + start, end - start);
        if (first) {
            // The program takes quotes only when it holds whitespace, and no escapes.
            const bool quoted = argument.find_first_of(" \t") != std::string_view::npos;
            if (quoted)
                line += '"';
            line += argument;
            if (quoted)
                line += '"';
            first = false;
        } else {
            line += ' ';
            line += QuoteCommandLineArgument(argument);
        }
        start = end + 1;
    }
    return line;
}

std::string CurrentProgramPath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path));
    // A result that fills the buffer may have been cut short, so it counts as a failure, like an
    // error: the caller gets an empty path.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(path))
        return {};
    return std::string(path, static_cast<size_t>(length));
}

bool RaiseOpenHandleLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    // Only the soft limit moves, up to the hard one, which an unprivileged process may do.
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

Process::~Process()
{
    // A child never waited for would stay a zombie, so a detached thread collects it and the
    // destructor does not block until it ends.
    if (mId > 0) {
        const auto id = static_cast<pid_t>(mId);
        std::thread([id] {
            int status = 0;
            while (::waitpid(id, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

bool Process::Start(std::string_view commandLine)
{
    if (mId > 0)
        return false;
    // The child starts with no signal blocked, whatever this thread blocks: a program
    // started from a service's signal-handling thread must still hear its stop request.
    const pid_t id = Posix::SpawnProgram(SplitCommandLine(commandLine), {});
    if (id < 0)
        return false;
    mId = id;
    return true;
}

bool Process::Start(const TrustedProgram& program, const std::vector<std::string>& arguments)
{
    if (mId > 0 || !program.IsOpen() || arguments.empty())
        return false;
    // Everything the child needs is made before the fork: after it, in a process with
    // other threads, only calls that take no locks are safe.
    std::vector<std::string> copies = arguments;
    // The pointers lead into copies, which must stay alive and unchanged until the exec.
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int file = static_cast<int>(program.GetHandle());
    // The child reports a failed exec through this pipe; a successful one closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t id = ::fork();
    if (id == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Ignored signals stay ignored across an exec, so each is set back to its default. SIGKILL
        // and SIGSTOP cannot be changed.
        for (int number = 1; number < NSIG; ++number)
            if (number != SIGKILL && number != SIGSTOP)
                ::signal(number, SIG_DFL);
        ::syscall(SYS_execveat, file, "", argv.data(), environ, AT_EMPTY_PATH);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof(error));
        ::_exit(127);
    }
    ::close(report[1]);
    if (id < 0) {
        ::close(report[0]);
        return false;
    }
    int error = 0;
    // Blocks until the exec has succeeded or failed. The parent's own write end had to be closed
    // first, or the end of the pipe would never be seen.
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof(error))) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // Bytes arrived, so the exec failed and the child is exiting. It is collected here, because
    // its id is not kept and nobody could do it later.
    if (got > 0) {
        int status = 0;
        while (::waitpid(id, &status, 0) < 0 && errno == EINTR) {
        }
        errno = error; // the caller may ask why
        return false;
    }
    mId = id;
    return true;
}

bool Process::RequestEnd()
{
    // An ended process not yet collected keeps its id: the signal then does nothing.
    return mId > 0 && ::kill(static_cast<pid_t>(mId), SIGTERM) == 0;
}

// Returns true only when the child was collected; exitCode and endSignal are left untouched
// otherwise. After a timeout the id is kept, so the call can be repeated.
bool Process::Wait(uint32_t timeoutMs, int& exitCode, int* endSignal)
{
    if (mId <= 0)
        return false;
    const auto id = static_cast<pid_t>(mId);
    int status = 0;
    const uint64_t start = MonotonicMilliseconds();
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, id, 0));
    for (;;) {
        // Looks before checking the clock, so a timeout of 0 still collects a child that has
        // already ended.
        const pid_t ended = ::waitpid(id, &status, WNOHANG);
        if (ended == id) {
            if (handle >= 0)
                ::close(handle);
            exitCode = ExitCodeOf(status);
            if (endSignal != nullptr)
                *endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            mId = -1;
            return true;
        }
        if (ended < 0 && errno != EINTR)
            break;
        const uint64_t elapsed = MonotonicMilliseconds() - start;
        if (timeoutMs != UINT32_MAX && elapsed >= timeoutMs)
            break;
        // Sleeps are cut to at most a second. With a timeout of 2500 and 700 elapsed, left is 1800
        // and the poll waits 1000 before looking again.
        const uint64_t left = timeoutMs == UINT32_MAX ? 1000 : timeoutMs - elapsed;
        if (handle >= 0) {
            pollfd entry{handle, POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(left > 1000 ? 1000 : left));
        } else {
            // Without a process descriptor the system cannot wake us: look again soon.
            SleepMilliseconds(static_cast<uint32_t>(left > 5 ? 5 : left));
        }
    }
    if (handle >= 0)
        ::close(handle);
    return false;
}

// Returns the index of the first ended process in the span, or -1 on a wake, a timeout or a
// failure.
int32_t Process::WaitForAnyEnd(std::span<Process* const> processes, Event* wake, uint32_t timeoutMs)
{
    if (wake != nullptr && !wake->IsValid())
        return -1;
    // Entry 0 is the wake event; entry i + 1 the descriptor of process i, -1 (which poll
    // passes over) where there is none.
    std::vector<pollfd> entries;
    entries.push_back(pollfd{wake != nullptr ? static_cast<int>(wake->KernelHandle()) : -1, POLLIN, 0});
    bool everyOneWakes = true;
    for (Process* process : processes) {
        // Null and unstarted processes still get an entry, which keeps the numbering in step, and
        // they do not force the short polling.
        const bool started = process != nullptr && process->mId > 0;
        const int handle = started ? static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process->mId), 0)) : -1;
        everyOneWakes = everyOneWakes && (!started || handle >= 0);
        entries.push_back(pollfd{handle, POLLIN, 0});
    }
    const uint64_t start = MonotonicMilliseconds();
    int32_t ended = -1;
    for (;;) {
        // Ended, and left for Wait to collect.
        for (size_t i = 0; i < processes.size() && ended < 0; ++i) {
            if (processes[i] == nullptr || processes[i]->mId <= 0)
                continue;
            // Zeroed because waitid also succeeds when nothing has ended; si_pid then stays 0 and
            // matches no process. WNOWAIT leaves the child collectable.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(processes[i]->mId), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == static_cast<pid_t>(processes[i]->mId))
                ended = static_cast<int32_t>(i);
        }
        if (ended >= 0)
            break;
        const uint64_t elapsed = MonotonicMilliseconds() - start;
        if (timeoutMs != kWaitForever && elapsed >= timeoutMs)
            break;
        uint64_t left = timeoutMs == kWaitForever ? UINT64_MAX : timeoutMs - elapsed;
        // Without a process descriptor the system cannot wake us for that one: look
        // again soon.
        if (!everyOneWakes)
            left = std::min<uint64_t>(left, 5);
        const int pollMs = left > INT_MAX ? -1 : static_cast<int>(left);
        if (::poll(entries.data(), entries.size(), pollMs) < 0 && errno != EINTR)
            break;
        // A wake ends the call even if a process ended during the same poll. That end is not lost:
        // the process is uncollected, so the next call finds it.
        if (entries[0].revents != 0) {
            wake->Reset();
            break;
        }
    }
    // Starts at 1 because entry 0 belongs to the event; only the descriptors opened here are
    // closed.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].fd >= 0)
            ::close(entries[i].fd);
    return ended;
}

} // namespace Platform
