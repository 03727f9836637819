/*
 * Runs a child process with its standard output and error on two pipes, and gathers what it writes
 * until it ends or a deadline passes. The constructor starts the child; ReadOutput does the
 * reading for both WaitForOutput and Wait and appends to one shared result. What WaitForOutput has
 * read is therefore part of the result of Wait as well. Wait also reaps the child and clears its
 * id, so it comes last and signals are sent before it.
 */
#include "tests/ctl/CtlProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/Deadline.h"

extern char** environ;

namespace kabinvox::testing {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

CtlProcess::CtlProcess(const std::vector<std::string>& arguments) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 do not
    // carry the flag and stay open there.
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::string program = KABINVOX_CTL_EXE;
    std::vector<char*> argv = {program.data()};
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&child_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its writing ends, or read would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
}

CtlProcess::~CtlProcess() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

bool CtlProcess::ReadOutput(int waitMs) {
    if (out_ < 0 && err_ < 0) return false;
    // poll skips a negative descriptor, so a pipe already closed needs no case of its own.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(fds, 2, waitMs) <= 0) return true;
    for (pollfd& fd : fds) {
        if (fd.fd < 0 || fd.revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd.fd, buffer, sizeof buffer);
        std::string& into = fd.fd == out_ ? result_.out : result_.err;
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        close(fd.fd);
        (fd.fd == out_ ? out_ : err_) = -1;
    }
    return true;
}

bool CtlProcess::WaitForOutput(const std::function<bool(const std::string&)>& ready,
                               std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!ready(result_.out) && MillisecondsLeft(deadline) > 0) {
        if (!ReadOutput(MillisecondsLeft(deadline))) break;
    }
    return ready(result_.out);
}

void CtlProcess::Signal(int signal) const { kill(child_, signal); }

void CtlProcess::CloseOutput() {
    close(out_);
    out_ = -1;
}

CtlResult CtlProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (MillisecondsLeft(deadline) > 0 && ReadOutput(MillisecondsLeft(deadline))) {
    }
    int status = 0;
    pid_t ended = 0;
    // The pipes can end a little before the child can be reaped, so it is asked for every 10 ms
    // until the deadline.
    while (ended == 0 && MillisecondsLeft(deadline) > 0) {
        ended = waitpid(child_, &status, WNOHANG);
        if (ended == 0) poll(nullptr, 0, 10);
    }
    if (ended == 0) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
    }
    child_ = -1;
    // A child killed here leaves ended at 0 and so reports -1, like one ended by a signal.
    result_.exitCode = ended != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result_;
}

CtlResult RunCtl(const std::vector<std::string>& arguments) { return CtlProcess(arguments).Wait(); }

}  // namespace kabinvox::testing
