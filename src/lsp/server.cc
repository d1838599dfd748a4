// Lifecycle and dispatch.
#include "lsp/server.h"

#include <cstdio>

#include <unistd.h>

#include "lsp/features.h"

namespace quendel::lsp {
namespace {

// How long after a change of a file that others may read those others are checked again.
constexpr std::chrono::milliseconds kDependentsDelay{250};

// window/logMessage types.
constexpr int kLogError = 1;
// Smaller numbers are more severe, so Log can pick what the client sees with a single comparison
// against this one.
constexpr int kLogWarning = 2;

// A request handler on one open document: the answer, or an error for the client.
using DocumentHandler = Result<Json> (*)(Context& ctx, const Document& doc, const Json& params);

// Ties a method name to the handler that Server::request calls once it has found the open
// document.
struct DocumentRequest {
  std::string_view Method;
  DocumentHandler Fn;
};

// Empty when the position is missing, mistyped or negative; the handlers below turn that into an
// error of their own.
std::optional<LspPosition> requestPosition(const Json& params) {
  return ReadPosition(Member(params, "position"));
}

Result<Json> formatting(Context& ctx, const Document& doc, const Json&) {
  return Formatting(ctx, doc, nullptr);
}

Result<Json> rangeFormatting(Context& ctx, const Document& doc, const Json& params) {
  const Json* range = Member(params, "range");
  // Only the presence of the range is tested here. It goes on as raw JSON, so its shape is still
  // unchecked when Formatting receives it.
  if (range == nullptr)
    return Error{"rangeFormatting needs a range"};
  return Formatting(ctx, doc, range);
}

Result<Json> codeAction(Context& ctx, const Document& doc, const Json& params) {
  return CodeActions(ctx, doc, params);
}

Result<Json> definition(Context& ctx, const Document& doc, const Json& params) {
  std::optional<LspPosition> pos = requestPosition(params);
  if (!pos)
    return Error{"definition needs a position"};
  return Definition(ctx, doc, *pos);
}

Result<Json> documentSymbol(Context& ctx, const Document& doc, const Json&) {
  return DocumentSymbols(ctx, doc);
}

Result<Json> hover(Context& ctx, const Document& doc, const Json& params) {
  std::optional<LspPosition> pos = requestPosition(params);
  if (!pos)
    return Error{"hover needs a position"};
  return Hover(ctx, doc, *pos);
}

// Server::request searches this table in order. A method added here is dispatched without further
// code, but clients learn of it only through the capabilities that initialize returns.
constexpr DocumentRequest kDocumentRequests[] = {
    {"textDocument/formatting", formatting},
    {"textDocument/rangeFormatting", rangeFormatting},
    {"textDocument/codeAction", codeAction},
    {"textDocument/definition", definition},
    {"textDocument/documentSymbol", documentSymbol},
    {"textDocument/hover", hover},
};

// Whether a JSON-RPC id is usable: a string or an integer.
bool validId(const Json& id) {
  return id.is_string() || id.is_number_integer();
}

// Whether a list of strings holds want.
bool offers(const Json* list, std::string_view want) {
  // Taking null lets callers pass the result of Path directly: a capability the client left out
  // counts as not offered.
  if (list == nullptr || !list->is_array())
    return false;
  for (const Json& v : *list) {
    if (v.is_string() && v.get<std::string>() == want)
      return true;
  }
  return false;
}

}  // namespace

void CancelSet::Add(const Json& id) {
  std::lock_guard<std::mutex> lock(mu_);
  // The id's JSON text is the key, which keeps the number 1 (1) apart from the string "1" (with
  // its quotes).
  ids_.insert(id.dump());
}

// Taking removes the mark, so one cancellation stops one request and a later request with the same
// id runs.
bool CancelSet::Take(const Json& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return ids_.erase(id.dump()) > 0;
}

Server::Server(ServerOptions options, Sink send, std::shared_ptr<CancelSet> cancels)
    : options_(std::move(options)), send_(std::move(send)), cancels_(std::move(cancels)) {
  // Handle and notification use cancels_ without a test, so it must not stay null when the caller
  // passes no set.
  if (!cancels_)
    cancels_ = std::make_shared<CancelSet>();
}

void Server::Log(int type, std::string_view text) {
  // The local log gets every text. The precision in the format is needed because a string_view
  // need not end in a NUL.
  if (options_.Log)
    options_.Log(text);
  else
    std::fprintf(stderr, "quendel-lsp: %.*s\n", static_cast<int>(text.size()), text.data());
  // The client gets only warnings and errors, and only once initialize has begun.
  if (type <= kLogWarning && initialized_)
    send_(Notification("window/logMessage", Json{{"type", type}, {"message", std::string(text)}}));
}

// No id could be read from a broken frame, so the error carries a null id, as JSON-RPC asks.
void Server::BadFrame(std::string_view reason) {
  Log(kLogError, "unreadable message: " + std::string(reason));
  send_(ErrorResponse(nullptr, kParseError, reason));
}

void Server::HandleBody(std::string_view body, Clock::time_point now) {
  // The false turns off exceptions: bad JSON comes back as a discarded value, which the next test
  // catches.
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    send_(ErrorResponse(nullptr, kParseError, "message is not valid JSON"));
    return;
  }
  Handle(message, now);
}

void Server::Handle(const Json& message, Clock::time_point now) {
  // A missing or non-string "jsonrpc" gives an empty optional, which also differs from "2.0".
  if (!message.is_object() || StringMember(message, "jsonrpc") != "2.0") {
    send_(ErrorResponse(nullptr, kInvalidRequest, "not a JSON-RPC 2.0 message"));
    return;
  }
  const Json* id = Member(message, "id");
  std::optional<std::string> method = StringMember(message, "method");
  if (!method) {
    // A response to one of the server's own requests (registrations) needs nothing further.
    if (id != nullptr && (Member(message, "result") != nullptr || Member(message, "error")))
      return;
    send_(ErrorResponse(id != nullptr && validId(*id) ? *id : Json(nullptr), kInvalidRequest,
                        "a message needs a method"));
    return;
  }
  const Json* params = Member(message, "params");
  // Absent and null parameters are alike: some clients send null for shutdown and exit.
  if (params != nullptr && params->is_null())
    params = nullptr;
  // One shared empty object stands in for missing parameters, so handlers can take a reference and
  // find every member absent.
  static const Json kNoParams = Json::object();
  const Json& p = params != nullptr ? *params : kNoParams;
  // Parameters of the wrong shape are an error for a request. A notification has no id to answer
  // to and is dropped silently.
  if (params != nullptr && !params->is_object() && !params->is_array()) {
    if (id != nullptr)
      send_(ErrorResponse(validId(*id) ? *id : Json(nullptr), kInvalidRequest,
                          "params must be an object or an array"));
    return;
  }
  // Only a missing id makes a notification. An explicit null id is present, so it goes on to the
  // check below and is refused.
  if (id == nullptr) {
    // As for requests below: a library exception is the server's fault, logged, and the
    // session goes on.
    try {
      notification(*method, p, now);
    } catch (const nlohmann::json::exception& e) {
      Log(kLogError, "internal error in " + *method + ": " + e.what());
    }
    return;
  }
  if (!validId(*id)) {
    send_(ErrorResponse(nullptr, kInvalidRequest, "a request id must be a string or an integer"));
    return;
  }
  // The mark is looked at just before the handler starts; this dispatch does not check it again
  // while the handler runs.
  if (cancels_->Take(*id)) {
    send_(ErrorResponse(*id, kRequestCancelled, "request cancelled"));
    return;
  }
  // Handlers read parameters with checked accessors; a library exception that still escapes is
  // a fault of the server, answered as such instead of ending the session.
  try {
    request(*id, *method, p);
  } catch (const nlohmann::json::exception& e) {
    send_(ErrorResponse(*id, kInternalError, std::string("internal error: ") + e.what()));
  }
}

// The checks are ordered: initialize comes first because it must work before the others can pass,
// then the initialized and shutdown states, then the methods. Each path sends one response and
// returns; if a handler throws a JSON exception instead, Handle sends the error.
void Server::request(const Json& id, const std::string& method, const Json& params) {
  if (method == "initialize") {
    if (initialized_) {
      send_(ErrorResponse(id, kInvalidRequest, "initialize may be sent only once"));
      return;
    }
    send_(Response(id, initialize(params)));
    return;
  }
  if (!initialized_) {
    send_(ErrorResponse(id, kServerNotInitialized, "the server is not initialized"));
    return;
  }
  // This stands before the shutdown branch, so a second shutdown is refused too.
  if (shutdown_) {
    send_(ErrorResponse(id, kInvalidRequest, "the server is shutting down"));
    return;
  }
  if (method == "shutdown") {
    shutdown_ = true;
    send_(Response(id, nullptr));
    return;
  }
  // Built anew for each request, after the state checks, so it carries the encoding and the client
  // capabilities that initialize settled.
  Context ctx{.Docs = docs_,
              .Spaces = spaces_,
              .Enc = enc_,
              .ResolveActions = resolveActions_,
              .HierarchicalSymbols = hierarchicalSymbols_,
              .Markdown = markdown_};
  // Resolving works from the parameters alone and takes no document, so it cannot go through the
  // table below.
  if (method == "codeAction/resolve") {
    Result<Json> r = ResolveCodeAction(ctx, params);
    if (r.ok())
      send_(Response(id, std::move(r.value())));
    else
      send_(ErrorResponse(id, kRequestFailed, r.error().Message()));
    return;
  }
  for (const DocumentRequest& h : kDocumentRequests) {
    if (h.Method != method)
      continue;
    // The document is looked up only after the method has matched. An unknown method therefore
    // gets kMethodNotFound, whatever its parameters hold.
    Document* doc = document(params);
    if (doc == nullptr) {
      send_(ErrorResponse(id, kInvalidParams, "the document is not open"));
      return;
    }
    Result<Json> r = h.Fn(ctx, *doc, params);
    if (r.ok())
      send_(Response(id, std::move(r.value())));
    else
      send_(ErrorResponse(id, kRequestFailed, r.error().Message()));
    return;
  }
  send_(ErrorResponse(id, kMethodNotFound, "unknown method " + method));
}

Json Server::initialize(const Json& params) {
  // From here on a repeated initialize is refused, and Log may write to the client.
  initialized_ = true;
  if (std::optional<int64_t> pid = IntMember(params, "processId"))
    clientPid_ = *pid;
  // The choice holds for the whole session: changes, requests and diagnostics all use enc_, and
  // the reply below tells the client which encoding was picked.
  if (offers(Path(params, {"capabilities", "general", "positionEncodings"}), "utf-8"))
    enc_ = Encoding::kUTF8;
  resolveActions_ = offers(
      Path(params, {"capabilities", "textDocument", "codeAction", "resolveSupport", "properties"}),
      "edit");
  const Json* symbols = Path(params, {"capabilities", "textDocument", "documentSymbol"});
  hierarchicalSymbols_ =
      symbols != nullptr && BoolMember(*symbols, "hierarchicalDocumentSymbolSupport");
  markdown_ =
      offers(Path(params, {"capabilities", "textDocument", "hover", "contentFormat"}), "markdown");
  // Only remembered here; the registration itself is sent when the "initialized" notification
  // arrives.
  const Json* watched = Path(params, {"capabilities", "workspace", "didChangeWatchedFiles"});
  watchRegistration_ = watched != nullptr && BoolMember(*watched, "dynamicRegistration");

  std::vector<std::string> folders;
  if (const Json* ws = Member(params, "workspaceFolders"); ws != nullptr && ws->is_array()) {
    // Folders without a URI, or whose URI is not a local file, are skipped without an error.
    for (const Json& f : *ws) {
      if (std::optional<std::string> uri = StringMember(f, "uri"))
        if (std::optional<std::string> path = URIToPath(*uri))
          folders.push_back(*path);
    }
  }
  // The older root members count only when no workspace folder was usable. A rootUri string wins
  // over rootPath even if it is not a file URI, while a null or missing one falls through to
  // rootPath, which is already a plain path.
  if (folders.empty()) {
    if (std::optional<std::string> root = StringMember(params, "rootUri")) {
      if (std::optional<std::string> path = URIToPath(*root))
        folders.push_back(*path);
    } else if (std::optional<std::string> rootPath = StringMember(params, "rootPath")) {
      folders.push_back(*rootPath);
    }
  }
  spaces_.SetFolders(std::move(folders));
  ClientSettings client;
  if (const Json* init = Member(params, "initializationOptions")) {
    client.ConfigPath = StringMember(*init, "configPath").value_or("");
    if (const Json* w = Member(*init, "warnings")) {
      if (w->is_string()) {
        client.Warnings = w->get<std::string>();
      } else if (w->is_array()) {
        // An array is joined into the comma-separated form, so ["a", 1, "b"] becomes "a,b";
        // entries that are not strings are left out.
        std::string text;
        for (const Json& e : *w)
          if (e.is_string())
            text += (text.empty() ? "" : ",") + e.get<std::string>();
        client.Warnings = text;
      }
    }
  }
  spaces_.SetClient(std::move(client));

  Json actionKinds = Json::array({"quickfix", "source.fixAll.tidyfmt", "source.organizeImports"});
  // A "change" of 2 asks for incremental edits, which didChange applies one by one. Saves arrive
  // without the text because the server already holds it.
  Json capabilities = {
      {"positionEncoding", enc_ == Encoding::kUTF8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
      {"documentFormattingProvider", true},
      {"documentRangeFormattingProvider", true},
      {"codeActionProvider", {{"codeActionKinds", actionKinds}, {"resolveProvider", true}}},
      {"definitionProvider", true},
      {"documentSymbolProvider", true},
      {"hoverProvider", true},
      {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}},
  };
  return Json{{"capabilities", capabilities},
              {"serverInfo", {{"name", "quendel-lsp"}, {"version", options_.Version}}}};
}

// Null covers a missing textDocument, a missing URI and a document that is not open; callers do
// not tell them apart.
Document* Server::document(const Json& params) {
  const Json* td = Member(params, "textDocument");
  if (td == nullptr)
    return nullptr;
  std::optional<std::string> uri = StringMember(*td, "uri");
  return uri ? docs_.Get(*uri) : nullptr;
}

void Server::schedule(const std::string& uri, Clock::time_point now) {
  // Overwriting the earlier time is what makes the delay a debounce. With a delay of 100 ms,
  // changes at 0 and 60 ms lead to one check at 160 ms.
  due_[uri] = now + options_.Debounce;
}

void Server::scheduleAll(Clock::time_point now) {
  for (const auto& [uri, doc] : docs_.All())
    schedule(uri, now);
}

// Nothing is checked at once. The documents are only marked as due, and PublishDue asks for their
// settings when their time comes.
void Server::reloadConfiguration(Clock::time_point now) {
  spaces_.Reload();
  scheduleAll(now);
}

void Server::notification(const std::string& method, const Json& params, Clock::time_point now) {
  // Tested before the state checks, so exit works before initialize and after shutdown.
  if (method == "exit") {
    done_ = true;
    return;
  }
  if (!initialized_ || shutdown_)
    return;  // notifications before initialize and after shutdown are dropped
  if (method == "initialized") {
    if (watchRegistration_) {
      Json watchers = Json::array({{{"globPattern", "**/.tidyfmt.json"}}});
      // The counter gives each request of the server its own id. Handle drops the client's reply,
      // so a refused registration goes unnoticed.
      send_(Json{
          {"jsonrpc", "2.0"},
          {"id", "register-" + std::to_string(nextRequestId_++)},
          {"method", "client/registerCapability"},
          {"params",
           {{"registrations", Json::array({{{"id", "tidyfmt-config"},
                                            {"method", "workspace/didChangeWatchedFiles"},
                                            {"registerOptions", {{"watchers", watchers}}}}})}}}});
    }
    return;
  }
  if (method == "$/cancelRequest") {
    // Requests are answered in order on this thread: one not answered yet is still queued.
    if (const Json* id = Member(params, "id"); id != nullptr && validId(*id))
      cancels_->Add(*id);
    return;
  }
  if (method == "textDocument/didOpen") {
    const Json* td = Member(params, "textDocument");
    std::optional<std::string> uri = td ? StringMember(*td, "uri") : std::nullopt;
    std::optional<std::string> text = td ? StringMember(*td, "text") : std::nullopt;
    if (!uri || !text) {
      Log(kLogWarning, "didOpen without a document URI and text");
      return;
    }
    // uri and text can be set only when td is not null, so reading the version through it is valid
    // here. A missing version counts as 0.
    docs_.Open(*uri, std::move(*text), IntMember(*td, "version").value_or(0));
    schedule(*uri, now);
    return;
  }
  if (method == "textDocument/didChange") {
    Document* doc = document(params);
    if (doc == nullptr)
      return;
    const Json* changes = Member(params, "contentChanges");
    if (changes == nullptr || !changes->is_array())
      return;
    // The order matters, since each change's range refers to the text left by the one before.
    // After a failure the rest are skipped, because their ranges would point into a text that was
    // never built; changes already applied stay.
    for (const Json& c : *changes) {
      if (quendel::Status<> st = doc->ApplyChange(c, enc_); !st.ok()) {
        Log(kLogWarning, doc->URI + ": " + st.error().Message());
        break;
      }
    }
    if (const Json* td = Member(params, "textDocument"))
      doc->Version = IntMember(*td, "version").value_or(doc->Version);
    schedule(doc->URI, now);
    // The other open documents may load this one (or call its macros): they are checked again
    // too, once the typing has paused a little longer.
    if (doc->Type != syntax::FileTypeBuild) {
      for (const auto& [uri, other] : docs_.All()) {
        if (uri == doc->URI)
          continue;
        // The larger delay wins: a debounce of 100 ms gives 250 ms here, one of 400 ms gives 400
        // ms.
        Clock::time_point later = now + std::max(options_.Debounce, kDependentsDelay);
        // A check is added or brought forward, never put off. One due at 250 ms stays there when a
        // change at 100 ms works out 350 ms.
        auto it = due_.find(uri);
        if (it == due_.end() || it->second > later)
          due_[uri] = later;
      }
    }
    return;
  }
  if (method == "textDocument/didSave") {
    // Other open documents may read the saved one (loads, macros): they are checked again.
    scheduleAll(now);
    return;
  }
  if (method == "textDocument/didClose") {
    Document* doc = document(params);
    if (doc == nullptr)
      return;
    // The URI is copied because doc must not be used once Close has run, and three steps still
    // need it.
    std::string uri = doc->URI;
    docs_.Close(uri);
    // Without this a check still waiting would stay in the queue, and NextDue would keep reporting
    // its time.
    due_.erase(uri);
    // Clients keep the last published list, so an empty one is needed to clear the closed
    // document's problems.
    send_(Notification("textDocument/publishDiagnostics",
                       Json{{"uri", uri}, {"diagnostics", Json::array()}}));
    return;
  }
  if (method == "workspace/didChangeWatchedFiles" || method == "workspace/didChangeConfiguration") {
    reloadConfiguration(now);
    return;
  }
  if (method == "workspace/didChangeWorkspaceFolders") {
    // The change is made on a copy of the current folders and set as a whole, since the event
    // lists only the differences.
    std::vector<std::string> folders = spaces_.Folders();
    const Json* event = Member(params, "event");
    // Calls f with each usable path in the named list; a missing list or an entry without a file
    // URI is passed over.
    auto each = [&](std::string_view key, const std::function<void(const std::string&)>& f) {
      const Json* list = event ? Member(*event, key) : nullptr;
      if (list == nullptr || !list->is_array())
        return;
      for (const Json& e : *list)
        if (std::optional<std::string> uri = StringMember(e, "uri"))
          if (std::optional<std::string> path = URIToPath(*uri))
            f(*path);
    };
    // Removals run before additions, so a folder named in both lists ends up present.
    each("removed", [&](const std::string& p) { std::erase(folders, p); });
    each("added", [&](const std::string& p) { folders.push_back(p); });
    spaces_.SetFolders(std::move(folders));
    reloadConfiguration(now);
    return;
  }
  // Any other notification ($/setTrace, $/progress, ...) is ignored.
}

// Gives the earliest time in the queue, or nothing when no check waits. Called again after
// PublishDue, it shows how long the caller may sleep.
std::optional<Clock::time_point> Server::NextDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& [uri, t] : due_)
    if (!next || t < *next)
      next = t;
  return next;
}

void Server::PublishDue(Clock::time_point now) {
  Context ctx{.Docs = docs_, .Spaces = spaces_, .Enc = enc_};
  // The loop has no step of its own because erasing an entry already yields the next one.
  for (auto it = due_.begin(); it != due_.end();) {
    if (it->second > now) {
      ++it;
      continue;
    }
    // The document is fetched first because the key is gone once the entry is erased. Erasing
    // before the check means each scheduling leads to at most one publication.
    const Document* doc = docs_.Get(it->first);
    it = due_.erase(it);
    if (doc == nullptr)
      continue;
    const Settings& s = spaces_.SettingsFor(doc->Path);
    // insert tells whether the text is new, so a configuration problem shared by many documents,
    // or met on every check, is not logged over and over.
    if (!s.Problem.empty() && reported_.insert(s.Problem).second)
      Log(kLogWarning, s.Problem);
    send_(Notification("textDocument/publishDiagnostics", Diagnostics(ctx, *doc)));
  }
}

}  // namespace quendel::lsp
