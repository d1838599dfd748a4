// Drives quendel-lsp from the protocol client library that editors built on VS Code use
// (vscode-languageserver-protocol over vscode-jsonrpc), covering every request and notification
// the server serves, and the ways a session ends. Run by client_test.py, which installs the
// library into a scratch folder.
//
// usage: node client_test.js QUENDEL_LSP WORKSPACE_COPY MODULES_DIR
'use strict';

const assert = require('node:assert/strict');
const cp = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const url = require('node:url');

const [server, ws, modules] = process.argv.slice(2);
const lsp = require(path.join(modules, 'vscode-languageserver-protocol', 'node'));

let failures = 0;
async function check(name, fn) {
  try {
    await fn();
    console.log('ok   ' + name);
  } catch (e) {
    failures++;
    console.log('FAIL ' + name + ': ' + (e && e.stack ? e.stack : e));
  }
}

const uriOf = (rel) => url.pathToFileURL(path.join(ws, rel)).href;
const read = (rel) => fs.readFileSync(path.join(ws, rel), 'utf8');

// A session: the server as a child process, a connection, the diagnostics it published.
class Session {
  constructor(args = []) {
    this.child = cp.spawn(server, args, {stdio: ['pipe', 'pipe', 'pipe']});
    this.stderr = '';
    // A server that has ended makes later writes fail; the checks look at its exit instead.
    this.child.stdin.on('error', () => {});
    this.child.stderr.on('data', (d) => (this.stderr += d));
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
    this.conn = lsp.createProtocolConnection(new lsp.StreamMessageReader(this.child.stdout),
                                             new lsp.StreamMessageWriter(this.child.stdin));
    this.diagnostics = new Map();  // uri -> the last publishDiagnostics params
    this.waiters = [];
    this.conn.onNotification(lsp.PublishDiagnosticsNotification.type, (p) => {
      this.diagnostics.set(p.uri, p);
      this.waiters = this.waiters.filter((w) => !w(p));
    });
    this.conn.onRequest(lsp.RegistrationRequest.type, () => null);
    this.conn.listen();
  }
  // Resolves with the first diagnostics for uri that satisfy pred.
  diagnosed(uri, pred = () => true, ms = 10000) {
    const have = this.diagnostics.get(uri);
    if (have && pred(have))
      return Promise.resolve(have);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no such diagnostics for ' + uri)), ms);
      this.waiters.push((p) => {
        if (p.uri !== uri || !pred(p))
          return false;
        clearTimeout(timer);
        resolve(p);
        return true;
      });
    });
  }
  initialize(extra = {}) {
    return this.conn.sendRequest(lsp.InitializeRequest.type, {
      processId: process.pid,
      rootUri: url.pathToFileURL(ws).href,
      workspaceFolders: [{uri: url.pathToFileURL(ws).href, name: 'ws'}],
      capabilities: {
        general: {positionEncodings: ['utf-16']},
        textDocument: {documentSymbol: {hierarchicalDocumentSymbolSupport: true},
                       hover: {contentFormat: ['markdown', 'plaintext']}},
        workspace: {didChangeWatchedFiles: {dynamicRegistration: true}},
      },
      ...extra,
    }).then((r) => {
      this.conn.sendNotification(lsp.InitializedNotification.type, {});
      return r;
    });
  }
  open(rel, text = read(rel), version = 1) {
    this.conn.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
      textDocument: {uri: uriOf(rel), languageId: 'quendel', version, text},
    });
  }
  change(rel, version, contentChanges) {
    this.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
                               {textDocument: {uri: uriOf(rel), version}, contentChanges});
  }
  async end() {
    await this.conn.sendRequest(lsp.ShutdownRequest.type);
    this.conn.sendNotification(lsp.ExitNotification.type);
    return this.exited;
  }
}

// Applies TextEdits (UTF-16 positions, which JavaScript strings count in) to text.
function applyEdits(text, edits) {
  const starts = [0];
  for (let i = 0; i < text.length; i++)
    if (text[i] === '\n')
      starts.push(i + 1);
  const offset = (p) => Math.min((p.line < starts.length ? starts[p.line] : text.length) + p.character, text.length);
  const sorted = [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start));
  for (const e of sorted)
    text = text.slice(0, offset(e.range.start)) + e.newText + text.slice(offset(e.range.end));
  return text;
}

const pos = (line, character) => ({line, character});
const range = (l1, c1, l2, c2) => ({start: pos(l1, c1), end: pos(l2, c2)});

async function main() {
  const s = new Session();
  let init;
  await check('initialize negotiates UTF-16 and lists the features', async () => {
    init = await s.initialize();
    const c = init.capabilities;
    assert.equal(c.positionEncoding, 'utf-16');
    assert.equal(c.textDocumentSync.change, lsp.TextDocumentSyncKind.Incremental);
    for (const f of ['documentFormattingProvider', 'documentRangeFormattingProvider',
                     'definitionProvider', 'documentSymbolProvider', 'hoverProvider'])
      assert.ok(c[f], f);
    assert.deepEqual(c.codeActionProvider.codeActionKinds,
                     ['quickfix', 'source.fixAll.tidyfmt', 'source.organizeImports']);
  });

  const build = 'pkg/BUILD';
  const buildText = read(build);
  s.open(build);
  s.open('pkg/defs.tvl');
  await check('diagnostics: a lint finding with category, link and source', async () => {
    const p = await s.diagnosed(uriOf(build));
    assert.equal(p.version, 1);
    const d = p.diagnostics.find((x) => x.code === 'load');
    assert.ok(d, JSON.stringify(p));
    assert.equal(d.severity, lsp.DiagnosticSeverity.Warning);
    assert.equal(d.source, 'tidyfmt');
    assert.match(d.codeDescription.href, /#load$/);
    assert.deepEqual(d.range.start, pos(0, 31));  // "unused_macro" in the load
  });

  await check('formatting: small edits that give the canonical layout', async () => {
    const edits = await s.conn.sendRequest(lsp.DocumentFormattingRequest.type, {
      textDocument: {uri: uriOf(build)}, options: {tabSize: 4, insertSpaces: true}});
    assert.ok(edits.length >= 2, JSON.stringify(edits));  // not one edit of the whole buffer
    assert.ok(edits.every((e) => e.range.start.line > 0), 'the first line is left alone');
    const formatted = applyEdits(buildText, edits);
    assert.match(formatted, /deps = \[\n        ":util",\n        "\/\/other:dep",\n/);
    assert.match(formatted, /\nmy_macro\(name = "util"\)\n$/);
  });

  await check('rangeFormatting: only the statements the range touches', async () => {
    const edits = await s.conn.sendRequest(lsp.DocumentRangeFormattingRequest.type, {
      textDocument: {uri: uriOf(build)}, range: range(7, 0, 7, 5),
      options: {tabSize: 4, insertSpaces: true}});
    const formatted = applyEdits(buildText, edits);
    assert.match(formatted, /\nmy_macro\(name = "util"\)\n$/);
    assert.match(formatted, /deps = \[":util", "\/\/other:dep", "@demo\/\/other:dep"\],/);
  });

  await check('codeAction: quick fix, suppression, fix-all and load organisation', async () => {
    const p = s.diagnostics.get(uriOf(build));
    const actions = await s.conn.sendRequest(lsp.CodeActionRequest.type, {
      textDocument: {uri: uriOf(build)}, range: range(0, 0, 0, 0),
      context: {diagnostics: p.diagnostics}});
    const fix = actions.find((a) => a.kind === 'quickfix' && a.isPreferred);
    assert.ok(fix && fix.edit, JSON.stringify(actions));
    const fixed = applyEdits(buildText, fix.edit.changes[uriOf(build)]);
    assert.equal(fixed.split('\n')[0], 'load(":defs.tvl", "my_macro")');
    assert.equal(fixed.split('\n').slice(1).join('\n'), buildText.split('\n').slice(1).join('\n'),
                 'the fix leaves the layout of other statements alone');
    const disable = actions.find((a) => a.title === 'Disable load for this statement');
    assert.ok(disable, JSON.stringify(actions));
    assert.equal(applyEdits(buildText, disable.edit.changes[uriOf(build)]),
                 '# tidyfmt: disable=load\n' + buildText);
    const all = actions.find((a) => a.kind === 'source.fixAll.tidyfmt');
    const allFixed = applyEdits(buildText, all.edit.changes[uriOf(build)]);
    assert.match(allFixed, /^load\(":defs.tvl", "my_macro"\)\n\nmy_macro\(\n    name = "app",\n/);
    const only = await s.conn.sendRequest(lsp.CodeActionRequest.type, {
      textDocument: {uri: uriOf(build)}, range: range(0, 0, 0, 0),
      context: {diagnostics: [], only: ['source.organizeImports']}});
    assert.deepEqual(only.map((a) => a.kind), ['source.organizeImports']);
  });

  await check('organizeImports: loads merged and sorted', async () => {
    const text = 'load(":b.tvl", "z")\nload(":a.tvl", "y", "x")\nload(":b.tvl", "w")\n\nx(y(z(w)))\n';
    s.open('pkg/loads.tvl', text);
    const [a] = await s.conn.sendRequest(lsp.CodeActionRequest.type, {
      textDocument: {uri: uriOf('pkg/loads.tvl')}, range: range(0, 0, 0, 0),
      context: {diagnostics: [], only: ['source.organizeImports']}});
    assert.equal(applyEdits(text, a.edit.changes[uriOf('pkg/loads.tvl')]),
                 'load(":a.tvl", "x", "y")\nload(":b.tvl", "w", "z")\n\nx(y(z(w)))\n');
  });

  await check('definition: labels, a load\'s module, a loaded symbol', async () => {
    const cases = [
      [pos(4, 14), 'pkg/BUILD', 7],         // ":util"
      [pos(4, 25), 'other/BUILD', 2],       // "//other:dep"
      [pos(4, 42), 'other/BUILD', 2],       // "@demo//other:dep", the workspace's own name
      [pos(0, 8), 'pkg/defs.tvl', 0],       // ":defs.tvl"
      [pos(2, 3), 'pkg/defs.tvl', 2],       // my_macro where it is called
    ];
    for (const [at, file, line] of cases) {
      const loc = await s.conn.sendRequest(lsp.DefinitionRequest.type,
                                           {textDocument: {uri: uriOf(build)}, position: at});
      assert.ok(loc, 'nothing at ' + JSON.stringify(at));
      assert.equal(loc.uri, uriOf(file), JSON.stringify(at));
      assert.equal(loc.range.start.line, line, JSON.stringify(at));
    }
  });

  await check('documentSymbol: rules of a build file, functions of an extension', async () => {
    const syms = await s.conn.sendRequest(lsp.DocumentSymbolRequest.type,
                                          {textDocument: {uri: uriOf(build)}});
    assert.deepEqual(syms.map((x) => [x.name, x.detail]), [['app', 'my_macro'], ['util', 'my_macro']]);
    const defs = await s.conn.sendRequest(lsp.DocumentSymbolRequest.type,
                                          {textDocument: {uri: uriOf('pkg/defs.tvl')}});
    assert.deepEqual(defs.map((x) => [x.name, x.kind]),
                     [['my_macro', lsp.SymbolKind.Function], ['unused_macro', lsp.SymbolKind.Function]]);
  });

  await check('hover: a label, a function, a category in a suppression comment', async () => {
    const h1 = await s.conn.sendRequest(lsp.HoverRequest.type,
                                        {textDocument: {uri: uriOf(build)}, position: pos(4, 25)});
    assert.match(h1.contents.value, /my_macro\(name = "dep"\)/);
    assert.match(h1.contents.value, /other\/BUILD:3/);
    const h2 = await s.conn.sendRequest(lsp.HoverRequest.type,
                                        {textDocument: {uri: uriOf(build)}, position: pos(2, 3)});
    assert.match(h2.contents.value, /def my_macro\(name, deps = \[\]\)/);
    assert.match(h2.contents.value, /Makes a group of the dependencies/);
    s.change(build, 2, [{range: range(0, 0, 0, 0), text: '# tidyfmt: disable=load\n'}]);
    const h3 = await s.conn.sendRequest(lsp.HoverRequest.type,
                                        {textDocument: {uri: uriOf(build)}, position: pos(0, 21)});
    assert.match(h3.contents.value, /^load: /);
  });

  await check('didChange: incremental changes; the suppression silences the finding', async () => {
    const p = await s.diagnosed(uriOf(build), (x) => x.version === 2);
    assert.ok(!p.diagnostics.some((d) => d.code === 'load'), JSON.stringify(p));
  });

  await check('1,000 changes sent without waiting: diagnostics for the last version only', async () => {
    for (let v = 3; v < 1003; v++)
      s.change(build, v, [{range: range(1, 0, 1, 0), text: v % 2 ? 'x' : ''}]);
    s.change(build, 1003, [{text: 'x = (\n'}]);  // a full change that does not parse
    const p = await s.diagnosed(uriOf(build), (x) => x.version === 1003);
    assert.equal(p.diagnostics.length, 1);
    assert.equal(p.diagnostics[0].severity, lsp.DiagnosticSeverity.Error);
    assert.deepEqual(p.diagnostics[0].range.start, pos(1, 0));
  });

  await check('formatting a buffer that does not parse fails with its syntax error', async () => {
    await assert.rejects(
        s.conn.sendRequest(lsp.DocumentFormattingRequest.type,
                           {textDocument: {uri: uriOf(build)}, options: {tabSize: 4, insertSpaces: true}}),
        (e) => e.code === -32803 && /BUILD:\d+:\d+: syntax error/.test(e.message));
  });

  await check('a configuration change reloads .tidyfmt.json', async () => {
    s.change(build, 1004, [{text: buildText}]);
    await s.diagnosed(uriOf(build), (x) => x.version === 1004 && x.diagnostics.some((d) => d.code === 'load'));
    fs.writeFileSync(path.join(ws, '.tidyfmt.json'), JSON.stringify({warnings: '-load'}));
    s.conn.sendNotification(lsp.DidChangeWatchedFilesNotification.type, {
      changes: [{uri: uriOf('.tidyfmt.json'), type: lsp.FileChangeType.Created}]});
    const p = await s.diagnosed(uriOf(build), (x) => !x.diagnostics.some((d) => d.code === 'load'));
    assert.equal(p.version, 1004);
    fs.unlinkSync(path.join(ws, '.tidyfmt.json'));
    s.conn.sendNotification(lsp.DidChangeConfigurationNotification.type, {settings: {}});
    await s.diagnosed(uriOf(build), (x) => x.diagnostics.some((d) => d.code === 'load'));
  });

  await check('didSave checks again; didClose clears the diagnostics', async () => {
    s.conn.sendNotification(lsp.DidSaveTextDocumentNotification.type, {textDocument: {uri: uriOf(build)}});
    s.conn.sendNotification(lsp.DidCloseTextDocumentNotification.type, {textDocument: {uri: uriOf(build)}});
    await s.diagnosed(uriOf(build), (x) => x.diagnostics.length === 0);
  });

  await check('an unknown method gets -32601', async () => {
    await assert.rejects(s.conn.sendRequest(new lsp.RequestType('quendel/nothing'), {}),
                         (e) => e.code === -32601);
  });

  await check('a request cancelled while queued gets -32800; a 20 MB document is served', async () => {
    const big = 'x = [\n' + '    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",\n'.repeat(300000) + ']\n';
    assert.ok(big.length > 20e6);
    s.open('pkg/big.tvl', big);
    const slow = s.conn.sendRequest(lsp.DocumentFormattingRequest.type,
                                    {textDocument: {uri: uriOf('pkg/big.tvl')}, options: {tabSize: 4, insertSpaces: true}});
    const source = new lsp.CancellationTokenSource();
    const cancelled = s.conn.sendRequest(lsp.DocumentSymbolRequest.type,
                                         {textDocument: {uri: uriOf('pkg/big.tvl')}}, source.token);
    source.cancel();
    assert.ok(Array.isArray(await slow));
    await assert.rejects(cancelled, (e) => e.code === -32800);
    s.conn.sendNotification(lsp.DidCloseTextDocumentNotification.type, {textDocument: {uri: uriOf('pkg/big.tvl')}});
  });

  await check('a document nested deeper than the reader\'s limit gets a syntax error', async () => {
    s.open('pkg/deep.tvl', 'x = ' + '['.repeat(100000) + ']'.repeat(100000) + '\n');
    const p = await s.diagnosed(uriOf('pkg/deep.tvl'));
    assert.equal(p.diagnostics.length, 1);
    assert.equal(p.diagnostics[0].severity, lsp.DiagnosticSeverity.Error);
  });

  await check('shutdown then exit ends with status 0', async () => {
    assert.equal(await s.end(), 0);
    assert.ok(!/Content-Length/.test(s.stderr), 'protocol on standard error');
  });

  await check('UTF-8 when offered; lazily resolved code actions', async () => {
    const t = new Session();
    const r = await t.initialize({capabilities: {
      general: {positionEncodings: ['utf-8', 'utf-16']},
      textDocument: {codeAction: {dataSupport: true, resolveSupport: {properties: ['edit']}}}}});
    assert.equal(r.capabilities.positionEncoding, 'utf-8');
    const text = 'x = "\u00e9\u00e9"  ;  load(":defs.tvl", "unused_macro")\n';
    t.open('pkg/u.tvl', text);
    const p = await t.diagnosed(uriOf('pkg/u.tvl'));
    const d = p.diagnostics.find((x) => x.code === 'load');
    assert.ok(d, JSON.stringify(p));
    // The finding starts at the symbol's name, after its quote; each "\u00e9" is two bytes.
    assert.equal(d.range.start.character, Buffer.byteLength('x = "\u00e9\u00e9"  ;  load(":defs.tvl", "'));
    const actions = await t.conn.sendRequest(lsp.CodeActionRequest.type, {
      textDocument: {uri: uriOf('pkg/u.tvl')}, range: range(0, 0, 0, 0), context: {diagnostics: []}});
    const fix = actions.find((a) => a.isPreferred);
    assert.ok(fix && !fix.edit && fix.data, JSON.stringify(actions));
    const resolved = await t.conn.sendRequest(lsp.CodeActionResolveRequest.type, fix);
    assert.ok(resolved.edit.changes[uriOf('pkg/u.tvl')].length > 0, JSON.stringify(resolved));
    t.conn.sendNotification(lsp.ExitNotification.type);
    assert.equal(await t.exited, 1, 'exit without shutdown');
  });

  await check('the server ends when the client\'s process is gone', async () => {
    const sleeper = cp.spawn('sleep', ['0.5']);
    const t = new Session(['-watch_ms=50']);
    await t.initialize({processId: sleeper.pid});
    const code = await Promise.race([t.exited, new Promise((r) => setTimeout(() => r('hung'), 10000))]);
    assert.equal(code, 1);
  });

  await check('the server ends when the client disappears mid-request', async () => {
    // A client that dies closes both pipes at once, with its request still unanswered.
    const child = cp.spawn(server, [], {stdio: ['pipe', 'pipe', 'ignore']});
    child.stdin.on('error', () => {});
    const frame = (m) => {
      const body = Buffer.from(JSON.stringify(m));
      return Buffer.concat([Buffer.from('Content-Length: ' + body.length + '\r\n\r\n'), body]);
    };
    const big = 'x = [' + '"a", '.repeat(200000) + ']\n';
    child.stdin.write(Buffer.concat([
      frame({jsonrpc: '2.0', id: 1, method: 'initialize', params: {capabilities: {}}}),
      frame({jsonrpc: '2.0', method: 'textDocument/didOpen',
             params: {textDocument: {uri: uriOf('pkg/gone.tvl'), version: 1, text: big}}}),
      frame({jsonrpc: '2.0', id: 2, method: 'textDocument/formatting',
             params: {textDocument: {uri: uriOf('pkg/gone.tvl')}, options: {tabSize: 4, insertSpaces: true}}}),
    ]));
    child.stdin.end();
    child.stdout.destroy();
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('hung'), 10000))]);
    assert.equal(code, 1);
  });

  if (failures > 0) {
    console.log(failures + ' checks failed');
    process.exit(1);
  }
  console.log('client_test.js: every check passed');
  process.exit(0);
}

main().catch((e) => {
  console.log('FAIL ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
