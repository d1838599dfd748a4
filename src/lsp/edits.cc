// Line diffs with DTL and their text edits.
#include "lsp/edits.h"

#include <algorithm>
#include <unordered_map>

#include <dtl/dtl.hpp>

namespace quendel::lsp {
namespace {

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

namespace {

// Past this product of the two sides' lengths a part is split at anchors before the diff proper
// runs on the pieces: the diff's cost grows with the product of length and distance.
constexpr size_t kDirectDiffCells = size_t{1} << 22;

void addHunk(std::vector<Hunk>& out, Hunk h) {
  if (h.OldFrom == h.OldTo && h.NewFrom == h.NewTo)
    return;
  if (!out.empty() && out.back().OldTo == h.OldFrom && out.back().NewTo == h.NewFrom) {
    out.back().OldTo = h.OldTo;
    out.back().NewTo = h.NewTo;
    return;
  }
  out.push_back(h);
}

// The diff of A[a0, a1) and B[b0, b1) by DTL, appended to out.
void directDiff(const std::vector<int>& A, const std::vector<int>& B, size_t a0, size_t a1,
                size_t b0, size_t b1, std::vector<Hunk>& out) {
  std::vector<int> midA(A.begin() + a0, A.begin() + a1), midB(B.begin() + b0, B.begin() + b1);
  dtl::Diff<int, std::vector<int>> d(midA, midB);
  d.compose();
  size_t ai = a0, bi = b0;
  Hunk h{a0, a0, b0, b0};
  for (const auto& [elem, info] : d.getSes().getSequence()) {
    (void)elem;
    if (info.type == dtl::SES_COMMON) {
      addHunk(out, {h.OldFrom, ai, h.NewFrom, bi});
      ++ai;
      ++bi;
      h = {ai, ai, bi, bi};
    } else if (info.type == dtl::SES_DELETE) {
      ++ai;
    } else {
      ++bi;
    }
  }
  addHunk(out, {h.OldFrom, ai, h.NewFrom, bi});
}

// The diff of A[a0, a1) and B[b0, b1), appended to out in order. A large part is first cut at the
// lines that occur exactly once on each side, in the longest run of them that is in the same
// order on both sides; those lines are common, and the pieces between them are diffed alone.
void diffPart(const std::vector<int>& A, const std::vector<int>& B, size_t a0, size_t a1, size_t b0,
              size_t b1, std::vector<Hunk>& out) {
  while (a0 < a1 && b0 < b1 && A[a0] == B[b0]) {
    ++a0;
    ++b0;
  }
  while (a1 > a0 && b1 > b0 && A[a1 - 1] == B[b1 - 1]) {
    --a1;
    --b1;
  }
  if (a0 == a1 || b0 == b1) {
    addHunk(out, {a0, a1, b0, b1});
    return;
  }
  if ((a1 - a0) * (b1 - b0) <= kDirectDiffCells) {
    directDiff(A, B, a0, a1, b0, b1, out);
    return;
  }
  // Counts of each line on both sides (-1: more than once), and its index in B.
  std::unordered_map<int, std::pair<int, int>> counts;  // id -> (count in A, count in B)
  std::unordered_map<int, size_t> whereB;
  for (size_t i = a0; i < a1; ++i)
    ++counts[A[i]].first;
  for (size_t j = b0; j < b1; ++j) {
    auto& c = counts[B[j]];
    ++c.second;
    whereB[B[j]] = j;
  }
  std::vector<std::pair<size_t, size_t>> pairs;  // (index in A, index in B), by index in A
  for (size_t i = a0; i < a1; ++i) {
    const auto& c = counts[A[i]];
    if (c.first == 1 && c.second == 1)
      pairs.emplace_back(i, whereB[A[i]]);
  }
  // The longest run of pairs increasing in B (patience sorting).
  std::vector<size_t> tails, prev(pairs.size(), SIZE_MAX), tailIdx;
  for (size_t k = 0; k < pairs.size(); ++k) {
    size_t pos = static_cast<size_t>(std::lower_bound(tails.begin(), tails.end(), pairs[k].second) -
                                     tails.begin());
    if (pos == tails.size()) {
      tails.push_back(pairs[k].second);
      tailIdx.push_back(k);
    } else {
      tails[pos] = pairs[k].second;
      tailIdx[pos] = k;
    }
    prev[k] = pos > 0 ? tailIdx[pos - 1] : SIZE_MAX;
  }
  if (tails.empty()) {
    // Nothing to cut at: one hunk, as a diff of so large a part would cost too much.
    addHunk(out, {a0, a1, b0, b1});
    return;
  }
  std::vector<std::pair<size_t, size_t>> anchors;
  for (size_t k = tailIdx.back(); k != SIZE_MAX; k = prev[k])
    anchors.push_back(pairs[k]);
  std::reverse(anchors.begin(), anchors.end());
  size_t ai = a0, bi = b0;
  for (const auto& [i, j] : anchors) {
    diffPart(A, B, ai, i, bi, j, out);
    ai = i + 1;
    bi = j + 1;
  }
  diffPart(A, B, ai, a1, bi, b1, out);
}

}  // namespace

std::vector<Hunk> LineDiff(std::string_view a, std::string_view b) {
  std::vector<Hunk> hunks;
  if (a == b)
    return hunks;
  std::vector<std::string_view> linesA = SplitLines(a), linesB = SplitLines(b);
  // The diff compares numbers standing for the distinct lines, not the lines themselves.
  std::unordered_map<std::string_view, int> ids;
  ids.reserve(linesA.size() + linesB.size());
  auto number = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    for (std::string_view l : lines)
      out.push_back(ids.try_emplace(l, static_cast<int>(ids.size())).first->second);
    return out;
  };
  std::vector<int> A = number(linesA), B = number(linesB);
  diffPart(A, B, 0, A.size(), 0, B.size(), hunks);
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
    Json edit = Json::object();
    edit["range"] = WriteRange(index, start, end, enc);
    edit["newText"] = joined(B, h.NewFrom, h.NewTo);
    edits.push_back(std::move(edit));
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
