-- Neovim's own language server client against kirune-lsp: diagnostics, go to definition, rename
-- and completion on a Shift-JIS scenario. Writes "ok: ..." or "FAIL: ..." lines, then "done".
-- SPDX-License-Identifier: GPL-3.0-or-later
local server = os.getenv('KIRUNE_LSP')
local script = os.getenv('KIRUNE_SCRIPT')
local out = io.open(os.getenv('KIRUNE_RESULT'), 'w')

local function report(ok, what)
  out:write((ok and 'ok: ' or 'FAIL: ') .. what .. '\n')
  out:flush()
end

local function run()
  vim.cmd('edit ++enc=cp932 ' .. vim.fn.fnameescape(script))
  local buffer = vim.api.nvim_get_current_buf()
  report(vim.fn.getline(2) == '!こんにちは', 'the Shift-JIS file reads as Japanese: ' .. vim.fn.getline(2))
  local client = vim.lsp.start_client({ cmd = { server }, name = 'kirune-lsp', root_dir = vim.fn.fnamemodify(script, ':h') })
  report(client ~= nil, 'the client starts kirune-lsp')
  if client == nil then return end
  vim.lsp.buf_attach_client(buffer, client)

  -- The diagnostics arrive by themselves once the file is open.
  local function finding(code, line)
    for _, d in ipairs(vim.diagnostic.get(buffer)) do
      if d.code == code and d.lnum == line then return d end
    end
  end
  vim.wait(10000, function() return finding('missing-label', 3) ~= nil and finding('full-width', 4) ~= nil end, 20)
  report(finding('missing-label', 3) ~= nil, 'the undefined jump on line 4 has a missing-label diagnostic')
  report(finding('full-width', 4) ~= nil, 'the full-width command on line 5 has a full-width diagnostic')

  -- Go to definition from the jump "/#END" lands on the line "#end".
  vim.api.nvim_win_set_cursor(0, { 3, 2 })
  vim.lsp.buf.definition()
  vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 8 end, 20)
  report(vim.api.nvim_win_get_cursor(0)[1] == 8, 'go to definition moves the cursor to the label line 8: ' .. vim.api.nvim_win_get_cursor(0)[1])

  -- Completion after the jump command lists the labels.
  local params = { textDocument = { uri = vim.uri_from_bufnr(buffer) }, position = { line = 2, character = 1 } }
  local replies = vim.lsp.buf_request_sync(buffer, 'textDocument/completion', params, 5000) or {}
  local labels = {}
  for _, reply in pairs(replies) do
    for _, item in ipairs(reply.result or {}) do table.insert(labels, item.label) end
  end
  table.sort(labels)
  report(table.concat(labels, ' ') == '#end #start', 'completion after "/" lists the labels: ' .. table.concat(labels, ' '))

  -- Rename the variable: its input and its expansion change, the look-alike print does not.
  vim.api.nvim_win_set_cursor(0, { 6, 2 })
  vim.lsp.buf.rename('hero')
  vim.wait(5000, function() return vim.fn.getline(6) == '(hero)' end, 20)
  local lines = vim.api.nvim_buf_get_lines(buffer, 5, 9, false)
  report(table.concat(lines, '|') == '(hero)|!%hero% さん|#end|!name stays', 'rename gives ' .. table.concat(lines, '|'))

  vim.lsp.stop_client(client)
end

local ok, problem = pcall(run)
if not ok then report(false, 'the test script failed: ' .. tostring(problem)) end
out:write('done\n')
out:close()
vim.cmd('qa!')
