/*
 * Runs a Server inside the test process and checks the JSON it sends back. A small client hands it
 * one message at a time and collects whatever reached the sink during that call. Diagnostics do
 * not come back from the change that caused them: a test asks for them afterwards with a time far
 * enough ahead that nothing pending is left waiting, so no test sleeps. The client has to be
 * initialized before documents are opened, since the server drops notifications and refuses
 * requests until then. Servers are not shared between tests, so settings and open buffers do not
 * leak from one to the next.
 */
#include "lsp/server.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quendel::lsp {
namespace {

// A client in the test: sends messages to a server in the same process and keeps what it sends
// back. Documents live under /lsp-test-ws, which is not on disk: the workspace root comes from
// the workspace folder, and other files from the open documents.
constexpr std::string_view kRoot = "file:///lsp-test-ws";

class Client {
 public:
  // The sink keeps this, so a Client has to stay where it was built; a copy's server would go on
  // writing to the first one's out_. No CancelSet is passed, so cancellation reaches the server
  // here as a notification.
  Client()
      : server_(
            {}, [this](const Json& m) { out_.push_back(m); }, nullptr) {}

  // Sends a request and returns what the server sent in answer.
  std::vector<Json> Request(const std::string& method, Json params) {
    // The id goes up with each request sent this way. The result holds everything sent during the
    // call, so tests check its size before they take the first message as the answer.
    return send(
        Json{{"jsonrpc", "2.0"}, {"id", nextId_++}, {"method", method}, {"params", params}});
  }
  std::vector<Json> Notify(const std::string& method, Json params) {
    return send(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // Goes through HandleBody rather than Handle, so a test can send text that does not parse or
  // lacks fields the other helpers fill in.
  std::vector<Json> Raw(const std::string& body) {
    server_.HandleBody(body);
    return take();
  }
  // Initializes, offering UTF-8 when utf8, with the given initializationOptions.
  Json Initialize(bool utf8 = false, Json options = nullptr) {
    // Stays an empty object unless UTF-8 is offered, which stands for a client that says nothing
    // about position encodings.
    Json caps = Json::object();
    if (utf8)
      caps["general"] = {{"positionEncodings", {"utf-8", "utf-16"}}};
    Json params = {{"processId", nullptr}, {"rootUri", std::string(kRoot)}, {"capabilities", caps}};
    // Null options leave the key out altogether, so the server sees a client without settings
    // rather than one that sent null.
    if (!options.is_null())
      params["initializationOptions"] = options;
    std::vector<Json> got = Request("initialize", params);
    // What the server sends in reply to this notification is thrown away; the caller gets the
    // answer to initialize alone.
    Notify("initialized", Json::object());
    return got.at(0);
  }
  void Open(const std::string& rel, const std::string& text, int version = 1) {
    // The messages this causes are dropped. A test that cares about them has to send didOpen
    // through Notify itself.
    Notify(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri(rel)}, {"languageId", "quendel"}, {"version", version}, {"text", text}}}});
  }
  // Publishes what is due and returns the diagnostics notifications.
  std::vector<Json> Publish() {
    // An hour ahead is past the due time of anything just scheduled, as the default Debounce is
    // zero. The server takes the time as an argument, so nothing has to wait.
    server_.PublishDue(Clock::now() + std::chrono::hours(1));
    return take();
  }
  static std::string uri(const std::string& rel) { return std::string(kRoot) + "/" + rel; }
  Server& server() { return server_; }

 private:
  std::vector<Json> send(const Json& m) {
    server_.Handle(m);
    return take();
  }
  std::vector<Json> take() {
    // A moved-from vector is valid but its contents are unspecified, so the clear below is what
    // makes sure the next call starts with an empty list.
    std::vector<Json> got = std::move(out_);
    out_.clear();
    return got;
  }
  Server server_;
  std::vector<Json> out_;
  int nextId_ = 1;
};

// Applies a TextEdit list (UTF-16 positions) to text.
std::string applyEdits(const std::string& text, const Json& edits) {
  // Edit positions refer to the text before any edit, so they are all turned into byte offsets
  // first, against an index of the unchanged text.
  LineIndex index(text);
  std::vector<std::tuple<size_t, size_t, std::string>> spans;
  for (const Json& e : edits) {
    spans.emplace_back(
        index.ToByte({e["range"]["start"]["line"], e["range"]["start"]["character"]},
                     Encoding::kUTF16),
        index.ToByte({e["range"]["end"]["line"], e["range"]["end"]["character"]}, Encoding::kUTF16),
        e["newText"].get<std::string>());
  }
  std::string out = text;
  // Working from the last edit to the first keeps the earlier offsets valid, whatever length the
  // replacements have. This relies on the edits being in ascending order and not overlapping.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it)
    out.replace(std::get<0>(*it), std::get<1>(*it) - std::get<0>(*it), std::get<2>(*it));
  return out;
}

int errorCode(const Json& m) {
  // Throws when the message has no error, so a successful answer fails the test instead of passing
  // for some code.
  return m.at("error").at("code").get<int>();
}

// Walks one server through its whole life in order: before initialize, running, after shutdown and
// after exit. The steps build on each other and cannot be reordered.
TEST(ServerTest, LifecycleAndErrors) {
  Client c;
  // Before initialize: requests are refused, notifications dropped.
  std::vector<Json> got = c.Request("textDocument/hover", Json::object());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(errorCode(got[0]), kServerNotInitialized);
  EXPECT_TRUE(c.Notify("textDocument/didOpen", Json::object()).empty());

  Json init = c.Initialize();
  EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-16");

  struct Case {
    std::string name;
    std::string body;
    int code;  // 0: no answer at all
  };
  const Case cases[] = {
      {"not JSON", "{\"jsonrpc\":", kParseError},
      {"invalid UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xff\xfe\"}", kParseError},
      {"not an object", "[1,2]", kInvalidRequest},
      {"no version", "{\"id\":1,\"method\":\"shutdown\"}", kInvalidRequest},
      {"no method", "{\"jsonrpc\":\"2.0\",\"id\":1}", kInvalidRequest},
      {"bad id", "{\"jsonrpc\":\"2.0\",\"id\":[1],\"method\":\"x\"}", kInvalidRequest},
      {"bad params", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\",\"params\":3}",
       kInvalidRequest},
      {"unknown request", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x/y\"}", kMethodNotFound},
      {"unknown notification", "{\"jsonrpc\":\"2.0\",\"method\":\"x/y\"}", 0},
      {"a response", "{\"jsonrpc\":\"2.0\",\"id\":\"r1\",\"result\":null}", 0},
      {"second initialize",
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}", kInvalidRequest},
      {"document not open",
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"textDocument/formatting\",\"params\":"
       "{\"textDocument\":{\"uri\":\"file:///nowhere/BUILD\"}}}",
       kInvalidParams},
      {"mistyped position",
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"textDocument/hover\",\"params\":"
       "{\"textDocument\":{\"uri\":\"file:///nowhere/BUILD\"},\"position\":\"x\"}}",
       kInvalidParams},
  };
  // The cases share one running server, so none may change its state. Were the shutdown without a
  // version accepted, later requests would be refused as coming after shutdown, and "unknown
  // request" would no longer get kMethodNotFound.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    got = c.Raw(k.body);
    if (k.code == 0) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(errorCode(got[0]), k.code);
  }
  // A request cancelled before it is taken up is answered as cancelled.
  c.Notify("$/cancelRequest", {{"id", 77}});
  // Id 77 is well away from the ids the client counts up, so the cancellation cannot hit another
  // request. Shutdown is used because carrying it out would leave a trace, which the check of
  // ShutdownReceived below looks for.
  got = c.Raw("{\"jsonrpc\":\"2.0\",\"id\":77,\"method\":\"shutdown\"}");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(errorCode(got[0]), kRequestCancelled);
  EXPECT_FALSE(c.server().ShutdownReceived());

  got = c.Request("shutdown", nullptr);
  ASSERT_EQ(got.size(), 1u);
  // The key has to be tested first: indexing a missing key of a non-const object inserts null, and
  // the second half alone would then pass for an answer without a result.
  EXPECT_TRUE(got[0].contains("result") && got[0]["result"].is_null());
  // The same request got kServerNotInitialized at the start; after shutdown the refusal has a
  // different code.
  EXPECT_EQ(errorCode(c.Request("textDocument/hover", Json::object()).at(0)), kInvalidRequest);
  EXPECT_FALSE(c.server().Done());
  // Exit sets Done, while Status depends on whether shutdown came before it, hence kClean here.
  c.Notify("exit", nullptr);
  EXPECT_TRUE(c.server().Done());
  EXPECT_EQ(c.server().Status(), ExitStatus::kClean);
}

TEST(ServerTest, ExitWithoutShutdownFails) {
  Client c;
  c.Initialize();
  // With no shutdown before it, exit still ends the session but asks for status 1.
  c.Notify("exit", nullptr);
  EXPECT_TRUE(c.server().Done());
  EXPECT_EQ(c.server().Status(), ExitStatus::kNoShutdown);
}

TEST(ServerTest, DiagnosticsFollowTheDocument) {
  Client c;
  c.Initialize();
  // The syntax error is near the ")" that ends the second line, behind a string holding a
  // character of two UTF-16 units: the range covers that token.
  c.Open("pkg/BUILD", "y = 1\nx = \"\xf0\x9f\x98\x80\" + )\n");
  std::vector<Json> got = c.Publish();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(got[0]["params"]["version"], 1);
  Json diags = got[0]["params"]["diagnostics"];
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]["severity"], 1);
  // In UTF-16 units the string's opening quote is at 4, the emoji takes 5 and 6, the closing quote
  // is at 7, the plus at 9 and the parenthesis at 11. Counting bytes would give 13, and counting
  // code points 10.
  EXPECT_EQ(diags[0]["range"]["start"], (Json{{"line", 1}, {"character", 11}}));
  EXPECT_EQ(diags[0]["range"]["end"], (Json{{"line", 1}, {"character", 12}}));
  EXPECT_EQ(diags[0]["message"], "syntax error near )");
  EXPECT_TRUE(c.Publish().empty());  // nothing new is due

  // An incremental change that repairs it: "+ )" becomes "+ 1", the emoji counting two units.
  Json change = {
      {"range",
       {{"start", {{"line", 1}, {"character", 11}}}, {"end", {{"line", 1}, {"character", 12}}}}},
      {"text", "1"}};
  Json params = {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}, {"version", 2}}}};
  params["contentChanges"] = Json::array({change});
  c.Notify("textDocument/didChange", params);
  got = c.Publish();
  ASSERT_EQ(got.size(), 1u);
  // The version is that of the repaired text, which shows that the change was applied before the
  // linter ran.
  EXPECT_EQ(got[0]["params"]["version"], 2);
  // Publishing takes the document off the pending list, so there is no due time left to wait for.
  EXPECT_EQ(c.server().NextDue(), std::nullopt);
  // Now that the text parses, what remains can only be lint findings: severity 2 is a warning,
  // where the syntax error had 1. The link ends in the category's name, as in "#load".
  for (const Json& d : got[0]["params"]["diagnostics"]) {
    EXPECT_EQ(d["severity"], 2) << d.dump();
    EXPECT_EQ(d["source"], "tidyfmt");
    EXPECT_TRUE(d["codeDescription"]["href"].get<std::string>().ends_with(
        "#" + d["code"].get<std::string>()));
  }
  // Closing answers at once with an empty list, without waiting for Publish, so the client clears
  // the marks of a document it no longer shows. The last check makes sure no run is still pending
  // for it.
  got = c.Notify("textDocument/didClose", {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}}}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0]["params"]["diagnostics"].empty());
  EXPECT_TRUE(c.Publish().empty());
}

TEST(ServerTest, LintFindingsAndSuppression) {
  Client c;
  c.Initialize();
  const std::string text =
      "load(\":defs.tvl\", \"unused_macro\")\n"
      "\n"
      "genrule(\n"
      "    name = \"g\",\n"
      ")\n";
  c.Open("pkg/BUILD", text);
  c.Open("pkg/defs.tvl", "def unused_macro():\n    pass\n");
  std::vector<Json> got = c.Publish();
  ASSERT_EQ(got.size(), 2u);
  // Found by its URI rather than by its place in the list. It points into got, so it must not be
  // used once got is assigned again below.
  const Json* build = nullptr;
  for (const Json& m : got)
    if (m["params"]["uri"] == Client::uri("pkg/BUILD"))
      build = &m;
  ASSERT_NE(build, nullptr);
  bool sawLoad = false;
  for (const Json& d : (*build)["params"]["diagnostics"])
    sawLoad |= d["code"] == "load";
  ASSERT_TRUE(sawLoad) << build->dump();

  // The actions for the load finding: a fix that removes the load, and a suppression.
  Json range = {{"start", {{"line", 0}, {"character", 0}}},
                {"end", {{"line", 0}, {"character", 0}}}};
  got = c.Request("textDocument/codeAction",
                  {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}}},
                   {"range", range},
                   {"context", {{"diagnostics", Json::array()}, {"only", {"quickfix"}}}}});
  // The request carries no diagnostics and an empty range at the very start of the load, so the
  // server has to work out by itself which findings lie there.
  ASSERT_EQ(got.size(), 1u);
  std::string fixed, disabled;
  for (const Json& a : got[0]["result"]) {
    // Other findings may offer actions at the same place; each action names the finding it belongs
    // to. Of those for load, the preferred one is the fix and the other the suppression.
    if (a["diagnostics"][0]["code"] != "load")
      continue;
    Json edits = a["edit"]["changes"][Client::uri("pkg/BUILD")];
    if (a.value("isPreferred", false))
      fixed = applyEdits(text, edits);
    else
      disabled = applyEdits(text, edits);
  }
  // The fix takes the blank line after the load along with it, so the file does not start with an
  // empty line.
  EXPECT_EQ(fixed, "genrule(\n    name = \"g\",\n)\n");
  EXPECT_EQ(disabled, "# tidyfmt: disable=load\n" + text);

  // With the suppression in the buffer the finding is gone.
  Json params = {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}, {"version", 2}}}};
  // A change without a range replaces the whole text, unlike the ranged change in the test above.
  params["contentChanges"] = Json::array({Json{{"text", disabled}}});
  c.Notify("textDocument/didChange", params);
  got = c.Publish();
  // One message, not two: a change to the BUILD file does not bring the extension file's
  // diagnostics round again.
  ASSERT_EQ(got.size(), 1u);
  for (const Json& d : got[0]["params"]["diagnostics"])
    EXPECT_NE(d["code"], "load");

  // Hover on the category in the comment tells what it finds.
  got = c.Request("textDocument/hover", {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}}},
                                         {"position", {{"line", 0}, {"character", 21}}}});
  // Character 21 lies inside "load", which takes up 19 to 22 of the comment line.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0]["result"]["contents"]["value"].get<std::string>().starts_with("load: "))
      << got[0].dump();
}

TEST(ServerTest, AChangedExtensionFileIsReadFromItsBuffer) {
  Client c;
  c.Initialize();
  // Whether the loaded function is deprecated comes from its docstring, read from the extension
  // file's open buffer, and changes with that buffer.
  c.Open("pkg/BUILD", "load(\":defs.tvl\", \"m\")\n\nm(name = \"a\")\n");
  c.Open("pkg/defs.tvl", "def m(name):\n    pass\n");
  // Collects the codes reported for the BUILD file and skips messages about the extension file,
  // which is published too.
  auto buildFindings = [&](std::vector<Json> got) {
    std::vector<std::string> out;
    for (const Json& msg : got) {
      if (msg["method"] != "textDocument/publishDiagnostics" ||
          msg["params"]["uri"] != Client::uri("pkg/BUILD"))
        continue;
      for (const Json& d : msg["params"]["diagnostics"])
        out.push_back(d["code"]);
    }
    return out;
  };
  EXPECT_EQ(buildFindings(c.Publish()), std::vector<std::string>{});
  Json params = {{"textDocument", {{"uri", Client::uri("pkg/defs.tvl")}, {"version", 2}}}};
  params["contentChanges"] = Json::array({Json{
      {"text", "def m(name):\n    \"\"\"Makes m.\n\n    Deprecated:\n      gone.\n    \"\"\"\n"}}});
  c.Notify("textDocument/didChange", params);
  // The extension file alone was changed, yet the BUILD file has to be published again, because
  // its findings depend on what it loads.
  std::vector<std::string> codes = buildFindings(c.Publish());
  EXPECT_NE(std::find(codes.begin(), codes.end(), "deprecated-function"), codes.end());
}

TEST(ServerTest, ClientSettingsChooseTheCategories) {
  const std::string text = "load(\":defs.tvl\", \"unused_macro\")\n";
  // Builds a new client for each set of options, since they are given at initialize, which a
  // server accepts once.
  auto codes = [&](Json options) {
    Client c;
    c.Initialize(false, options);
    c.Open("pkg/BUILD", text);
    std::set<std::string> out;
    for (const Json& m : c.Publish()) {
      if (m["method"] == "window/logMessage")
        out.insert("log: " + m["params"]["message"].get<std::string>());
      if (m["method"] != "textDocument/publishDiagnostics")
        continue;
      for (const Json& d : m["params"]["diagnostics"])
        out.insert(d.value("code", "<none>"));
    }
    return out;
  };
  EXPECT_TRUE(codes(nullptr).contains("load"));
  // A leading minus takes the category out of the defaults, whereas a plain list, as in the next
  // check, replaces them. The list may come as one string or as an array.
  EXPECT_FALSE(codes({{"warnings", "-load"}}).contains("load"));
  EXPECT_EQ(codes({{"warnings", Json::array({"load"})}}), (std::set<std::string>{"load"}));
  // An unknown category is left out and shown to the user, and the others still run.
  EXPECT_EQ(codes({{"warnings", "load,no-such-category"}}),
            (std::set<std::string>{"load", "log: unknown warning category \"no-such-category\""}));
}

TEST(ServerTest, FormattingGivesLineEdits) {
  Client c;
  c.Initialize(/*utf8=*/true);
  const std::string text = "x = 1\ncc_library(name=\"\xc3\xa9\",srcs=[\"b\",\"a\"])\ny = 2\n";
  c.Open("pkg/BUILD", text);
  std::vector<Json> got =
      c.Request("textDocument/formatting", {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}}},
                                            {"options", {{"tabSize", 4}, {"insertSpaces", true}}}});
  ASSERT_EQ(got.size(), 1u);
  Json edits = got[0]["result"];
  ASSERT_EQ(edits.size(), 1u);  // only the middle line changes
  EXPECT_EQ(edits[0]["range"]["start"], (Json{{"line", 1}, {"character", 0}}));
  // The edit starts at the call's own line, so the blank lines that now set it apart from its
  // neighbours are part of the replaced text. The entries of srcs come out sorted.
  EXPECT_EQ(applyEdits(text, edits),
            "x = 1\n"
            "\n"
            "cc_library(\n"
            "    name = \"\xc3\xa9\",\n"
            "    srcs = [\n"
            "        \"a\",\n"
            "        \"b\",\n"
            "    ],\n"
            ")\n"
            "\n"
            "y = 2\n");

  c.Open("pkg/other.tvl", "x = (\n");
  got = c.Request("textDocument/formatting",
                  {{"textDocument", {{"uri", Client::uri("pkg/other.tvl")}}}});
  ASSERT_EQ(got.size(), 1u);
  // The open parenthesis is never closed, so there is nothing to format: the request fails with
  // the parser's message, which names the file and position, instead of returning an empty list of
  // edits.
  EXPECT_EQ(errorCode(got[0]), kRequestFailed);
  EXPECT_NE(got[0]["error"]["message"].get<std::string>().find("other.tvl:3:1: "),
            std::string::npos)
      << got[0].dump();
}

TEST(ServerTest, RangeFormattingTouchesOnlyTheRangesStatements) {
  Client c;
  c.Initialize();
  const std::string text = "a=1\nb=2\nc=3\n";
  c.Open("pkg/x.tvl", text);
  std::vector<Json> got = c.Request(
      "textDocument/rangeFormatting",
      {{"textDocument", {{"uri", Client::uri("pkg/x.tvl")}}},
       {"range",
        {{"start", {{"line", 1}, {"character", 1}}}, {"end", {{"line", 1}, {"character", 2}}}}}});
  ASSERT_EQ(got.size(), 1u);
  // The range covers just the equals sign of the second line, yet that whole statement is
  // formatted, while its equally untidy neighbours stay as they were.
  EXPECT_EQ(applyEdits(text, got[0]["result"]), "a=1\nb = 2\nc=3\n");
}

TEST(ServerTest, NavigationOverOpenDocuments) {
  Client c;
  c.Initialize();
  const std::string build =
      "load(\"//tools:defs.tvl\", \"my_rule\")\n"
      "\n"
      "my_rule(\n"
      "    name = \"app\",\n"
      "    deps = [\":lib\", \"//other:dep\"],\n"
      ")\n"
      "\n"
      "my_rule(name = \"lib\")\n";
  c.Open("pkg/BUILD", build);
  c.Open("other/BUILD", "my_rule(name = \"dep\")\n");
  c.Open("tools/defs.tvl",
         "X = 1\n\ndef my_rule(name, deps = []):\n    \"\"\"Makes an app.\"\"\"\n    pass\n");
  c.Open("tools/BUILD", "");
  // Gets the pending diagnostics out of the way, so the answers below are the first message
  // returned.
  c.Publish();
  auto definition = [&](int line, int character) {
    std::vector<Json> got = c.Request("textDocument/definition",
                                      {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}}},
                                       {"position", {{"line", line}, {"character", character}}}});
    return got.at(0)["result"];
  };
  struct Case {
    std::string name;
    int line, character;
    std::string uri;
    int wantLine;
  };
  const Case cases[] = {
      {"relative label", 4, 14, "pkg/BUILD", 7},
      {"absolute label", 4, 25, "other/BUILD", 0},
      {"load module", 0, 8, "tools/defs.tvl", 0},
      {"loaded symbol in the load", 0, 28, "tools/defs.tvl", 2},
      {"loaded symbol where called", 2, 2, "tools/defs.tvl", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Json loc = definition(k.line, k.character);
    // The answer is a single location, not a list, and null when there is nothing to go to.
    ASSERT_TRUE(loc.is_object()) << loc.dump();
    EXPECT_EQ(loc["uri"], Client::uri(k.uri));
    EXPECT_EQ(loc["range"]["start"]["line"], k.wantLine);
  }
  EXPECT_TRUE(definition(1, 0).is_null());  // nothing there

  std::vector<Json> got =
      c.Request("textDocument/hover", {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}}},
                                       {"position", {{"line", 2}, {"character", 2}}}});
  std::string hover = got.at(0)["result"]["contents"]["value"];
  EXPECT_NE(hover.find("def my_rule(name, deps = [])"), std::string::npos) << hover;
  EXPECT_NE(hover.find("Makes an app."), std::string::npos) << hover;
  got = c.Request("textDocument/hover", {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}}},
                                         {"position", {{"line", 4}, {"character", 25}}}});
  hover = got.at(0)["result"]["contents"]["value"];
  // Hover on a label shows the rule it names, taken from the other package's open buffer.
  EXPECT_NE(hover.find("my_rule(name = \"dep\")"), std::string::npos) << hover;

  got = c.Request("textDocument/documentSymbol",
                  {{"textDocument", {{"uri", Client::uri("pkg/BUILD")}}}});
  std::vector<std::string> names;
  for (const Json& s : got.at(0)["result"])
    names.push_back(s["name"]);
  // A BUILD file lists its rules by their name attribute and leaves out the load; an extension
  // file, checked next, lists its top-level assignments and functions.
  EXPECT_EQ(names, (std::vector<std::string>{"app", "lib"}));
  got = c.Request("textDocument/documentSymbol",
                  {{"textDocument", {{"uri", Client::uri("tools/defs.tvl")}}}});
  names.clear();
  for (const Json& s : got.at(0)["result"])
    names.push_back(s["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"X", "my_rule"}));
}

}  // namespace
}  // namespace quendel::lsp
