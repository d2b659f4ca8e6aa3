// `tavtool lsp`: the language server for demo and loading documents over
// standard input and output. The loop waits for input no longer than the
// session has something due (a pause before diagnostics), hands what arrives
// to the session (lsp/server.h) and writes what it answers; it ends on
// `exit` or when input closes, with status 0 after `shutdown`, else 1.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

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

// Everything the session has to say, written whole (a pipe may take it in parts).
bool flush(LspServer* server) {
    size_t done = 0;
    while (done < server->out.size()) {
        const ssize_t n = write(STDOUT_FILENO, server->out.data() + done, server->out.size() - done);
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
    LspServer server;
    std::string buffer(READ_BYTES, '\0');
    while (!server.ended) {
        const int64_t wait = lsp_wait(server, now_ms());
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&in, 1, wait < 0 ? -1 : int(std::min<int64_t>(wait, INT32_MAX)));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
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
