// libFuzzer target of the server's framing and dispatch: the bytes are what a client writes to
// the server's standard input after an initialize (framed messages, or anything else), read with
// the server's own reader and handled in order, with the diagnostics published after each. Every
// message the server sends must encode as JSON and be an answer or a notification of JSON-RPC
// 2.0; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/check.h"
#include "lsp/framing.h"
#include "lsp/server.h"

using namespace quendel;
using namespace quendel::lsp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Server server(
      {},
      [](const Json& m) {
        if (!m.is_object() || m.value("jsonrpc", "") != "2.0")
          Fatal("the server sent a message that is not JSON-RPC 2.0: " + Encode(m));
        (void)Encode(m);
      },
      nullptr);
  server.Handle(Json{{"jsonrpc", "2.0"},
                     {"id", 0},
                     {"method", "initialize"},
                     {"params",
                      {{"rootUri", "file:///fuzz-ws"},
                       {"capabilities", Json::object()},
                       {"initializationOptions", {{"warnings", "all"}}}}}});
  server.Handle(Json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
  size_t at = 0;
  MessageReader reader([&](char* buf, size_t n) -> long {
    size_t take = std::min(n, size - at);
    std::copy_n(reinterpret_cast<const char*>(data) + at, take, buf);
    at += take;
    return static_cast<long>(take);
  });
  while (!server.Done()) {
    ReadResult r = reader.Next();
    if (r.Status == ReadStatus::kEnd)
      break;
    if (r.Status == ReadStatus::kBadFrame)
      server.BadFrame(r.Body);
    else
      server.HandleBody(r.Body);
    server.PublishDue(Clock::now() + std::chrono::hours(1));
  }
  return 0;
}
