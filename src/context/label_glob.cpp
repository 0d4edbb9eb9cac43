#include "context/label_glob.hpp"

namespace corvantel::context {

LabelGlob::LabelGlob(std::string pattern) : text_(std::move(pattern)) {
  std::size_t start = 0;
  for (;;) {
    auto star = text_.find('*', start);
    pieces_.push_back(text_.substr(start, star == std::string::npos ? std::string::npos : star - start));
    if (star == std::string::npos) break;
    start = star + 1;
  }
}

bool LabelGlob::matches(std::string_view label) const {
  if (pieces_.size() == 1) return label == pieces_.front();
  // The first piece anchors the start and the last the end; the ones between are found leftmost
  // first, which is enough for `*` alone since any gap can absorb the rest.
  const auto& first = pieces_.front();
  const auto& last = pieces_.back();
  if (label.size() < first.size() + last.size()) return false;
  if (!label.starts_with(first) || !label.ends_with(last)) return false;
  std::string_view middle = label.substr(first.size(), label.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < pieces_.size(); ++i) {
    auto at = middle.find(pieces_[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces_[i].size());
  }
  return true;
}

}  // namespace corvantel::context
