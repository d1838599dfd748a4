// Line diffs with DTL and their text edits.
#include "lsp/edits.h"

#include <algorithm>

#include <dtl/dtl.hpp>

namespace quendel::lsp {
namespace {

// Past this many lines on both sides of the differing middle, the middle becomes one hunk: the
// diff's cost grows with the product of length and distance, and so large a change gains
// nothing from being split.
constexpr size_t kMaxDiffLines = 200000;

// The byte offset of each line start, and the text's size last.
std::vector<size_t> lineOffsets(const std::vector<std::string_view>& lines, size_t size) {
  std::vector<size_t> out;
  out.reserve(lines.size() + 1);
  size_t at = 0;
  for (std::string_view l : lines) {
    out.push_back(at);
    at += l.size();
  }
  out.push_back(size);
  return out;
}

std::string joined(const std::vector<std::string_view>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i)
    out.append(lines[i]);
  return out;
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::vector<Hunk> LineDiff(std::string_view a, std::string_view b) {
  std::vector<Hunk> hunks;
  if (a == b)
    return hunks;
  std::vector<std::string_view> A = SplitLines(a), B = SplitLines(b);
  size_t pre = 0;
  while (pre < A.size() && pre < B.size() && A[pre] == B[pre])
    ++pre;
  size_t suf = 0;
  while (suf < A.size() - pre && suf < B.size() - pre &&
         A[A.size() - 1 - suf] == B[B.size() - 1 - suf])
    ++suf;
  std::vector<std::string_view> midA(A.begin() + pre, A.end() - suf);
  std::vector<std::string_view> midB(B.begin() + pre, B.end() - suf);
  if (midA.empty() || midB.empty() ||
      (midA.size() > kMaxDiffLines && midB.size() > kMaxDiffLines)) {
    hunks.push_back({pre, A.size() - suf, pre, B.size() - suf});
    return hunks;
  }
  dtl::Diff<std::string_view, std::vector<std::string_view>> d(midA, midB);
  d.compose();
  size_t ai = 0, bi = 0;
  bool open = false;
  Hunk h;
  for (const auto& [elem, info] : d.getSes().getSequence()) {
    (void)elem;
    if (info.type == dtl::SES_COMMON) {
      if (open) {
        h.OldTo = pre + ai;
        h.NewTo = pre + bi;
        hunks.push_back(h);
        open = false;
      }
      ++ai;
      ++bi;
      continue;
    }
    if (!open) {
      h = {pre + ai, 0, pre + bi, 0};
      open = true;
    }
    if (info.type == dtl::SES_DELETE)
      ++ai;
    else
      ++bi;
  }
  if (open) {
    h.OldTo = pre + ai;
    h.NewTo = pre + bi;
    hunks.push_back(h);
  }
  return hunks;
}

std::vector<Hunk> WithoutShared(std::string_view a, std::string_view b, const std::vector<Hunk>& ab,
                                std::string_view c, const std::vector<Hunk>& ac) {
  (void)a;
  std::vector<std::string_view> B = SplitLines(b), C = SplitLines(c);
  std::vector<Hunk> out;
  for (const Hunk& h : ab) {
    bool shared = false;
    for (const Hunk& k : ac) {
      if (k.OldFrom == h.OldFrom && k.OldTo == h.OldTo &&
          joined(C, k.NewFrom, k.NewTo) == joined(B, h.NewFrom, h.NewTo)) {
        shared = true;
        break;
      }
    }
    if (!shared)
      out.push_back(h);
  }
  return out;
}

std::vector<Hunk> Touching(const std::vector<Hunk>& hunks, size_t from, size_t to) {
  std::vector<Hunk> out;
  for (const Hunk& h : hunks) {
    // An insertion (OldFrom == OldTo) touches the lines it stands between.
    bool touches = h.OldFrom == h.OldTo ? (h.OldFrom >= from && h.OldFrom <= to + 1)
                                        : (h.OldFrom <= to && h.OldTo > from);
    if (touches)
      out.push_back(h);
  }
  return out;
}

std::vector<Hunk> SplitEven(const std::vector<Hunk>& hunks) {
  std::vector<Hunk> out;
  for (const Hunk& h : hunks) {
    if (h.OldTo - h.OldFrom != h.NewTo - h.NewFrom || h.OldTo - h.OldFrom < 2) {
      out.push_back(h);
      continue;
    }
    for (size_t i = 0; i < h.OldTo - h.OldFrom; ++i)
      out.push_back({h.OldFrom + i, h.OldFrom + i + 1, h.NewFrom + i, h.NewFrom + i + 1});
  }
  return out;
}

Json TextEdits(std::string_view a, const LineIndex& index, std::string_view b,
               const std::vector<Hunk>& hunks, Encoding enc) {
  std::vector<std::string_view> A = SplitLines(a), B = SplitLines(b);
  std::vector<size_t> offsets = lineOffsets(A, a.size());
  Json edits = Json::array();
  for (const Hunk& h : hunks) {
    size_t start = offsets[std::min(h.OldFrom, A.size())];
    size_t end = offsets[std::min(h.OldTo, A.size())];
    edits.push_back(Json{{"range", WriteRange(index, start, end, enc)},
                         {"newText", joined(B, h.NewFrom, h.NewTo)}});
  }
  return edits;
}

std::string ApplyHunks(std::string_view a, std::string_view b, const std::vector<Hunk>& hunks) {
  std::vector<std::string_view> A = SplitLines(a), B = SplitLines(b);
  std::string out;
  size_t at = 0;
  for (const Hunk& h : hunks) {
    out += joined(A, at, h.OldFrom);
    out += joined(B, h.NewFrom, h.NewTo);
    at = h.OldTo;
  }
  out += joined(A, at, A.size());
  return out;
}

}  // namespace quendel::lsp
