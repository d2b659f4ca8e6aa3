-- A real editor's client against `tavtool lsp`: Neovim's built-in client,
-- headless, on a copy of the sample's demo.xml. It types a typo and waits for
-- the checker's diagnostic, asks for completion, hover and definition on the
-- first clip's clearcolor handle, then applies the code action that moves
-- Variable 1 down and writes the buffer to RESULT_FILE for the test to compare
-- with `tavtool renumber`. Exits 0 when every step holds, else prints what
-- failed and exits 1.
-- Run by tests/tools/lsp_neovim_test.cpp with TAVTOOL, DEMO_FILE and RESULT_FILE set.
local tavtool = os.getenv("TAVTOOL")
local file = os.getenv("DEMO_FILE")
local result_file = os.getenv("RESULT_FILE")
local WAIT_MS = 20000

local function fail(message)
  io.stderr:write("lsp_neovim: " .. message .. "\n")
  vim.cmd("cquit 1")
end

local function check(condition, message)
  if not condition then fail(message) end
end

vim.cmd("edit " .. vim.fn.fnameescape(file))
local buf = vim.api.nvim_get_current_buf()
local uri = vim.uri_from_bufnr(buf)
local published = 0
local client_id = vim.lsp.start_client({
  name = "tavtool",
  cmd = { tavtool, "lsp" },
  root_dir = vim.fn.fnamemodify(file, ":h"),
  handlers = {
    ["textDocument/publishDiagnostics"] = function(err, result, ctx, config)
      published = published + 1
      vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
    end,
  },
})
check(client_id, "the client did not start")
check(vim.lsp.buf_attach_client(buf, client_id), "the client did not attach")
check(vim.wait(WAIT_MS, function() return published > 0 end, 20), "no diagnostics after opening")

-- The line (0-based) holding `needle`, and the column just after it.
local function find(needle)
  local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  for i, line in ipairs(lines) do
    local s, e = line:find(needle, 1, true)
    if s then return i - 1, e end
  end
  fail("the sample has no '" .. needle .. "'")
end

local function request(method, params)
  local answers = vim.lsp.buf_request_sync(buf, method, params, WAIT_MS)
  check(answers and answers[client_id], method .. ": no answer")
  check(not answers[client_id].err, method .. ": " .. vim.inspect(answers[client_id].err))
  return answers[client_id].result
end

local function typo_shown()
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    if d.message:find("Variabel", 1, true) and d.severity == vim.diagnostic.severity.ERROR then return d end
  end
end

-- Diagnostics as you type: an element's name misspelt.
local line, column = find('<Variable name="spin"')
local original = vim.api.nvim_buf_get_lines(buf, line, line + 1, false)[1]
local name_start = original:find("Variable", 1, true) - 1
vim.api.nvim_buf_set_text(buf, line, name_start + 6, line, name_start + 8, { "el" })
check(vim.wait(WAIT_MS, function() return typo_shown() ~= nil end, 20), "no diagnostic on the typo")
local typo = typo_shown()
check(typo.lnum == line and typo.col == name_start - 1, "the typo's diagnostic is at " .. typo.lnum .. ":" .. typo.col)
vim.api.nvim_buf_set_lines(buf, line, line + 1, false, { original })
check(vim.wait(WAIT_MS, function() return typo_shown() == nil end, 20), "the typo's diagnostic stayed")

-- Completion, hover and definition on a clip's clearcolor handle.
local clip_line, after_quote = find('clearcolor="')
local position = { textDocument = { uri = uri }, position = { line = clip_line, character = after_quote } }
local completion = request("textDocument/completion", position)
local items = completion.items or completion
local light_named = false
for _, item in ipairs(items) do
  if item.label:match("^%d+ — ") and item.label:find("sun", 1, true) then light_named = true end
end
check(light_named, "completion offers no Light by name: " .. vim.inspect(items[1]))

local hover = request("textDocument/hover", position)
check(hover and hover.contents.value:find("**Light ", 1, true), "hover: " .. vim.inspect(hover))

local definition = request("textDocument/definition", position)
local target = definition.range and definition or definition[1]
local target_line = vim.api.nvim_buf_get_lines(buf, target.range.start.line, target.range.start.line + 1, false)[1]
check(target_line:find("<Light", 1, true), "definition lands on: " .. target_line)

-- A renumbering code action, applied as the editor applies it.
local actions = request("textDocument/codeAction", {
  textDocument = { uri = uri },
  range = { start = { line = line, character = column }, ["end"] = { line = line, character = column } },
  context = { diagnostics = {} },
})
local move
for _, a in ipairs(actions) do
  if a.title:find("^Move Variable 1 down") then move = a end
end
check(move and move.edit, "no action moves Variable 1 down: " .. vim.inspect(actions))
vim.lsp.util.apply_workspace_edit(move.edit, "utf-16")
local first_variable = select(1, find("<Variable name="))
check(vim.api.nvim_buf_get_lines(buf, first_variable, first_variable + 1, false)[1]:find('"spin_slow"', 1, true),
  "Variable 1 did not move")
vim.fn.writefile(vim.api.nvim_buf_get_lines(buf, 0, -1, false), result_file)

vim.lsp.stop_client(client_id)
vim.wait(WAIT_MS, function() return vim.lsp.get_client_by_id(client_id) == nil end, 20)
vim.cmd("qall!")
