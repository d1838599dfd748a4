// Formatting: the canonical text of the buffer, sent as the line edits that make it.
#include <algorithm>

#include "format/format.h"
#include "lsp/edits.h"
#include "lsp/features.h"

namespace quendel::lsp {

Result<Json> Formatting(Context& ctx, const Document& doc, const Json* range) {
  Parsed p = ParseDocument(ctx, doc);
  if (p.Error)
    return Error{ErrorText(*p.Error)};
  const std::string canonical = format::Format(p.Tree.get());
  // Each hunk pairs a run of buffer lines with the canonical lines that replace it, so lines
  // already in canonical form yield no edit. Without a range the hunks go to TextEdits unfiltered.
  std::vector<Hunk> hunks = LineDiff(doc.Text, canonical);
  if (range != nullptr) {
    std::optional<LspPosition> from = ReadPosition(Member(*range, "start"));
    std::optional<LspPosition> to = ReadPosition(Member(*range, "end"));
    if (!from || !to)
      return Error{"a range needs a start and an end"};
    // The buffer's lines (zero-based) that the top-level statements touched by the range cover,
    // their comments included.
    const LineIndex& index = doc.Index();
    const int64_t first =
        static_cast<int64_t>(index.ToPosition(index.ToByte(*from, ctx.Enc), ctx.Enc).Line);
    const int64_t last =
        static_cast<int64_t>(index.ToPosition(index.ToByte(*to, ctx.Enc), ctx.Enc).Line);
    std::vector<Hunk> kept;
    const std::vector<Hunk> even = SplitEven(hunks);
    for (syntax::Expr* stmt : p.Tree->Stmt) {
      syntax::PosRange span = syntax::Span(stmt);
      int64_t s = span.Start.Line - 1;
      int64_t e = span.End.Line - 1;
      for (const syntax::Comment& c : stmt->Comments.Before())
        s = std::min<int64_t>(s, c.Start.Line - 1);
      for (const syntax::Comment& c : stmt->Comments.After())
        e = std::max<int64_t>(e, c.Start.Line - 1);
      if (e < first || s > last)
        continue;
      for (const Hunk& h : Touching(even, static_cast<size_t>(std::max<int64_t>(s, 0)),
                                    static_cast<size_t>(std::max<int64_t>(e, 0)))) {
        // Two statements can touch the same hunk. Its first old line identifies it, so that its
        // edit is not sent twice.
        bool dup = std::any_of(kept.begin(), kept.end(),
                               [&](const Hunk& k) { return k.OldFrom == h.OldFrom; });
        if (!dup)
          kept.push_back(h);
      }
    }
    // The hunks were gathered statement by statement; this puts them back in buffer order for
    // TextEdits.
    std::sort(kept.begin(), kept.end(),
              [](const Hunk& a, const Hunk& b) { return a.OldFrom < b.OldFrom; });
    hunks = std::move(kept);
  }
  return TextEdits(doc.Text, doc.Index(), canonical, hunks, ctx.Enc);
}

}  // namespace quendel::lsp
