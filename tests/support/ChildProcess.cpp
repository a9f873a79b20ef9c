/*
 * Starts a program as a child of the test process and describes a running process by what /proc
 * shows of it. The launch description is turned into an argument list, an environment and a list
 * of file actions, which posix_spawnp applies in the child before the exec. The pid handed back
 * stays the program's own, since setpriv replaces itself with it, so the caller can signal it,
 * wait for it or pass it to the describing function.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// Starts from the test's own environment, drops each variable that is named in the changes, then
// adds the changed ones back. An empty value therefore removes a variable: with A=1 inherited and
// the changes A=2 then A="", the child gets no A at all.
std::vector<std::string> childEnvironment(const ChildLaunch& launch) {
    // The last change to a name is the one that holds.
    std::map<std::string, std::string> changes;
    for (const auto& change : launch.environment) changes[change.first] = change.second;
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string variable = *v;
        if (changes.count(variable.substr(0, variable.find('='))) == 0) variables.push_back(variable);
    }
    for (const auto& change : changes) {
        if (!change.second.empty()) variables.push_back(change.first + "=" + change.second);
    }
    return variables;
}

// The pointers borrow the strings' own storage, so the vector must outlive the spawn call and stay
// unmodified until then. The closing null is the end mark that argv and envp need.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (std::string& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

// Returns -1 when the spawn itself fails. A program that setpriv cannot exec shows only in the
// child's exit status.
pid_t startChild(const ChildLaunch& launch) {
    // setpriv gives the program its parent-death signal and then execs it, so the signal
    // holds for the program itself; posix_spawn has no way to set one.
    std::vector<std::string> command{"setpriv", "--pdeathsig", sigabbrev_np(launch.deathSignal), "--"};
    command.insert(command.end(), launch.command.begin(), launch.command.end());
    std::vector<std::string> variables = childEnvironment(launch);
    std::vector<char*> argv = pointers(command);
    std::vector<char*> envp = pointers(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added: closing first keeps a listed descriptor 1 or 2
    // from undoing the redirection, and changing directory before the opens makes relative output
    // paths start from the working directory.
    for (const int fd : launch.closeInChild) posix_spawn_file_actions_addclose(&actions, fd);
    if (!launch.workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.workingDirectory.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, launch.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (launch.standardError == launch.standardOutput) {
        // One shared open file means one shared offset, so the two streams append after each
        // other; a second open would write over the first from offset 0.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, launch.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A test started in the background of a script ignores SIGINT and SIGQUIT, which the
    // child would inherit: it takes them with their default action from the start.
    sigset_t quits;
    sigemptyset(&quits);
    sigaddset(&quits, SIGINT);
    sigaddset(&quits, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &quits);
    // The signal mask survives exec, so signals blocked in the calling thread would otherwise stay
    // blocked in the child.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (launch.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 makes the child the leader of a new group whose ID is its pid, so a signal to
        // -pid reaches its descendants in that group too.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::fflush(nullptr);  // nothing the test still buffers is written twice
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "could not start %s: %s\n", launch.command.empty() ? "nothing" : launch.command[0].c_str(),
                     std::strerror(failed));
        return -1;
    }
    return pid;
}

std::string describeChild(pid_t pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    char program[4096] = {};
    const ssize_t n = readlink((process + "/exe").c_str(), program, sizeof program - 1);
    // The link is also unreadable for a child that has exited but is not yet waited for, so that
    // counts as gone.
    if (n <= 0) return "process " + std::to_string(pid) + " is gone";
    std::string said = "process " + std::to_string(pid) + " runs " + std::string(program, static_cast<std::size_t>(n));
    if (DIR* tasks = opendir((process + "/task").c_str())) {
        while (dirent* task = readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            const std::string at = process + "/task/" + task->d_name;
            const std::string stat = firstLine(at + "/stat");
            // A thread name may itself hold a parenthesis, so the last one ends it: in "42 (a) b)
            // S 1" it is at index 8, the name is "(a) b)" and the state, two further on, is S.
            const std::size_t nameEnd = stat.rfind(')');
            said += "\n  thread " + std::string(task->d_name) + " " + stat.substr(stat.find('('), nameEnd - stat.find('(') + 1) +
                    " state " + (nameEnd == std::string::npos ? "?" : stat.substr(nameEnd + 2, 1)) + ", waits in " +
                    firstLine(at + "/wchan");
        }
        closedir(tasks);
    }
    return said;
}
