// `tavtool lsp`: the language server for demo and loading documents over
// standard input and output. The loop waits for input no longer than the
// session has something due (a pause before diagnostics), hands what arrives
// to the session (lsp/server.h) and writes what it answers; it ends on
// `exit` or when input closes, with status 0 after `shutdown`, else 1.
// Standard input and output are binary: a header's CR LF stays as sent.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "commands.h"
#include "core/errors.h"
#include "lsp/server.h"

namespace {

constexpr const char* COMMAND = "lsp";
constexpr size_t READ_BYTES = 65536;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#ifdef _WIN32
// A pipe cannot be waited on with a timeout: it is looked at this often.
constexpr DWORD PIPE_LOOK_MS = 10;

void binary_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// Whether input is waiting within `wait_ms` (-1: as long as it takes). Input
// that is no pipe, or a pipe closed, is left to the read to report.
bool input_ready(int64_t wait_ms) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const int64_t until = now_ms() + wait_ms;
    while (true) {
        DWORD available = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
        if (wait_ms >= 0 && now_ms() >= until) return false;
        Sleep(PIPE_LOOK_MS);
    }
}

long read_input(char* buffer, size_t size) { return _read(0, buffer, unsigned(size)); }
long write_output(const char* bytes, size_t size) { return _write(1, bytes, unsigned(size)); }
#else
void binary_streams() {
    // A client gone away makes a write fail rather than end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

bool input_ready(int64_t wait_ms) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, wait_ms < 0 ? -1 : int(std::min<int64_t>(wait_ms, INT32_MAX)));
    // An interrupted wait or a failed poll: the read says what is the matter.
    return ready != 0 || (ready < 0 && errno != EINTR);
}

long read_input(char* buffer, size_t size) { return long(read(STDIN_FILENO, buffer, size)); }
long write_output(const char* bytes, size_t size) { return long(write(STDOUT_FILENO, bytes, size)); }
#endif

// Everything the session has to say, written whole (a pipe may take it in parts).
bool flush(LspServer* server) {
    size_t done = 0;
    while (done < server->out.size()) {
        const long n = write_output(server->out.data() + done, server->out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    server->out.clear();
    return true;
}

}  // namespace

CommandRow lsp_command(LspOptions*) {
    return {.name = COMMAND,
            .summary = "Serve demo and loading documents to an editor (Language Server Protocol on standard input and output)",
            .options = {},
            .footer = "Started by the editor, not by hand: diagnostics as you type, completion, hover, names beside "
                      "handle numbers, go to definition, references, symbols and renumbering actions. See "
                      "docs/authoring.md for the set-up of Neovim, Helix, Emacs and VS Code."};
}

void lsp_run(const LspOptions&) {
    binary_streams();
    LspServer server;
    std::string buffer(READ_BYTES, '\0');
    while (!server.ended) {
        if (input_ready(lsp_wait(server, now_ms()))) {
            const long n = read_input(buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                lsp_input_closed(&server);
                break;
            }
            lsp_receive(&server, std::string_view(buffer.data(), size_t(n)), now_ms());
        }
        lsp_time_passes(&server, now_ms());
        if (!flush(&server)) break;
    }
    flush(&server);
    const int status = lsp_exit_status(server);
    if (status != 0) throw ToolFailure{"", status};
}
