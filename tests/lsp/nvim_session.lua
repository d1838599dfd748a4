-- Drives quendel-lsp from Neovim's built-in client, as a user's editor would: opens a build file,
-- waits for its diagnostics, formats it, applies a quick fix, and goes to a label's definition,
-- checking the buffer and the cursor after each step. Run headless by nvim_test.py with the
-- environment variables QUENDEL_LSP (the server), WS (a copy of the workspace ws/) and
-- TRANSCRIPT (where each check's line is written). Ends Neovim with status 0 when every check
-- passed, 1 otherwise.
local server, ws, transcript = os.getenv('QUENDEL_LSP'), os.getenv('WS'), os.getenv('TRANSCRIPT')
local out = assert(io.open(transcript, 'w'))
local failed = false

local function log(line)
  out:write(line .. '\n')
  out:flush()
end

local function check(ok, what, detail)
  log((ok and 'ok   ' or 'FAIL ') .. what .. (detail and (': ' .. detail) or ''))
  if not ok then
    failed = true
  end
  return ok
end

local function finish()
  out:close()
  if failed then
    vim.cmd('cquit 1')
  else
    vim.cmd('qall!')
  end
end

local function lines(bufnr)
  return table.concat(vim.api.nvim_buf_get_lines(bufnr, 0, -1, false), '\n')
end

local ok, err = pcall(function()
  vim.cmd('edit ' .. ws .. '/pkg/BUILD')
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({ cmd = { server }, root_dir = ws, name = 'quendel' })
  check(id ~= nil, 'the client starts the server')
  vim.lsp.buf_attach_client(buf, id)
  local client = vim.lsp.get_client_by_id(id)
  check(vim.wait(5000, function() return client.server_capabilities ~= nil end, 10),
    'initialize answered')

  -- Diagnostics: the unused loaded symbol, with its category, link and source.
  local function loadFinding()
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      if d.code == 'load' then
        return d
      end
    end
  end
  check(vim.wait(5000, function() return loadFinding() ~= nil end, 10),
    'diagnostics arrive for the opened file')
  local d = loadFinding()
  if d then
    check(d.source == 'tidyfmt' and d.lnum == 0 and d.severity == vim.diagnostic.severity.WARN,
      'the finding is a warning of tidyfmt on the first line',
      string.format('%s line %d col %d-%d', d.source, d.lnum, d.col, d.end_col))
    local href = d.user_data and d.user_data.lsp and d.user_data.lsp.codeDescription
      and d.user_data.lsp.codeDescription.href or ''
    check(href:sub(-5) == '#load', 'the finding links its category\'s documentation', href)
  end

  -- Formatting: the canonical layout, with the cursor kept on its line.
  vim.api.nvim_win_set_cursor(0, { 8, 0 })
  vim.lsp.buf.formatting_sync(nil, 5000)
  local want = table.concat({
    'load(":defs.tvl", "my_macro", "unused_macro")',
    '',
    'my_macro(',
    '    name = "app",',
    '    deps = [',
    '        ":util",',
    '        "//other:dep",',
    '        "@demo//other:dep",',
    '    ],',
    ')',
    '',
    'my_macro(name = "util")',
  }, '\n')
  check(lines(buf) == want, 'formatting gives the canonical layout', lines(buf))
  check(vim.api.nvim_win_get_cursor(0)[1] == 12, 'the cursor stays on the formatted rule',
    tostring(vim.api.nvim_win_get_cursor(0)[1]))

  -- A quick fix: remove the unused symbol from the load.
  vim.wait(5000, function() return loadFinding() ~= nil end, 10)
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    range = { start = { line = 0, character = 0 }, ['end'] = { line = 0, character = 0 } },
    context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(buf, 0) },
  }
  local resp = client.request_sync('textDocument/codeAction', params, 5000, buf)
  local fix
  for _, a in ipairs(resp and resp.result or {}) do
    if a.kind == 'quickfix' and a.isPreferred then
      fix = a
    end
  end
  check(fix ~= nil, 'a preferred quick fix is offered', fix and fix.title)
  if fix then
    if not fix.edit then
      local r = client.request_sync('codeAction/resolve', fix, 5000, buf)
      fix = r and r.result or fix
    end
    vim.lsp.util.apply_workspace_edit(fix.edit, client.offset_encoding)
  end
  check(vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1] == 'load(":defs.tvl", "my_macro")',
    'the quick fix drops the unused symbol', vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1])
  check(vim.wait(5000, function() return loadFinding() == nil end, 10),
    'the finding goes away after the fix')

  -- Go to definition: a relative label, then a label of another package.
  vim.api.nvim_win_set_cursor(0, { 6, 10 })  -- on ":util"
  vim.lsp.buf.definition()
  check(vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 12 end, 10),
    'a relative label leads to its rule', vim.inspect(vim.api.nvim_win_get_cursor(0)))
  vim.api.nvim_win_set_cursor(0, { 7, 12 })  -- on "//other:dep"
  vim.lsp.buf.definition()
  local other = ws .. '/other/BUILD'
  check(vim.wait(5000, function() return vim.api.nvim_buf_get_name(0) == other end, 10),
    'a label of another package opens its build file', vim.api.nvim_buf_get_name(0))
  check(vim.api.nvim_win_get_cursor(0)[1] == 3, 'the cursor is on the rule it names',
    vim.inspect(vim.api.nvim_win_get_cursor(0)))

  -- Hover on the called macro shows its signature and docstring; the file just opened is
  -- attached as an editor's automatic start would.
  vim.lsp.buf_attach_client(0, id)
  vim.api.nvim_win_set_cursor(0, { 3, 2 })
  local h = client.request_sync('textDocument/hover', vim.lsp.util.make_position_params(), 5000)
  local value = h and h.result and h.result.contents and h.result.contents.value or ''
  check(value:find('def my_macro(name, deps = [])', 1, true) ~= nil
    and value:find('Makes a group', 1, true) ~= nil, 'hover shows the macro', value)

  vim.lsp.stop_client(id)
  check(vim.wait(5000, function() return client.is_stopped() end, 10), 'the server stops')
end)
if not ok then
  check(false, 'the session ran without a Lua error', tostring(err))
end
finish()
