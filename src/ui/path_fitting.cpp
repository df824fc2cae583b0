#include "ui/path_fitting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/text.h"

namespace tandrel::ui {

namespace {

constexpr std::string_view kEllipsis = "...";

// The text cut into characters (an invalid byte stands alone), so that a
// shortened text never splits a character.
std::vector<std::string_view> CodePoints(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = text::DecodeAt(s, i).length;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

bool HalfWidth(std::string_view cp) {
  if (cp.size() == 1) return true;  // ASCII or an invalid byte
  if (cp.size() == 3) {
    // U+FF61..U+FF9F, half-width katakana: EF BD A1..EF BD BF, EF BE 80..EF BE 9F.
    const auto b0 = static_cast<unsigned char>(cp[0]);
    const auto b1 = static_cast<unsigned char>(cp[1]);
    const auto b2 = static_cast<unsigned char>(cp[2]);
    if (b0 == 0xEF && b1 == 0xBD && b2 >= 0xA1) return true;
    if (b0 == 0xEF && b1 == 0xBE && b2 <= 0x9F) return true;
  }
  return false;
}

std::string Join(const std::vector<std::string_view>& cps, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += cps[i];
  return s;
}

}  // namespace

int RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double diff = x - f;
  double r = f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0)) r = f + 1;
  return static_cast<int>(r);
}

int FittingBoxWidth(int width_twips, double twips_per_pixel) {
  return RoundHalfEven(width_twips / twips_per_pixel * 0.9);
}

int FallbackTextFitter::Em() const { return std::max(1, RoundHalfEven(points_ * ppi_ / 72)); }

double FallbackTextFitter::TextHeight(std::string_view) { return Em(); }

int FallbackTextFitter::Measure(std::string_view text) const {
  int w = 0;
  const int em = Em();
  for (auto cp : CodePoints(text)) w += HalfWidth(cp) ? em / 2 : em;
  return w;
}

std::string FallbackTextFitter::FitToWidth(std::string_view text, int width, int) {
  return FitPathByRule(text, width, [this](std::string_view t) { return Measure(t); });
}

std::string FitPathByRule(std::string_view text, int width, const MeasureText& measure) {
  if (measure(text) <= width) return std::string(text);
  const auto cps = CodePoints(text);
  const int dots = measure(kEllipsis);

  std::size_t last = cps.size();
  for (std::size_t i = cps.size(); i-- > 0;)
    if (cps[i] == "\\") {
      last = i;
      break;
    }
  if (last < cps.size()) {
    const std::string tail = Join(cps, last, cps.size());
    const int tail_w = measure(tail);
    if (tail_w + dots <= width) {
      // As much of the beginning as still fits before the ellipsis.
      int used = tail_w + dots;
      std::size_t lead = 0;
      while (lead < last) {
        const int cw = measure(cps[lead]);
        if (used + cw > width) break;
        used += cw;
        ++lead;
      }
      return Join(cps, 0, lead) + std::string(kEllipsis) + tail;
    }
  }

  // No backslash, or a last component too long: keep both ends, the ellipsis
  // in the middle.
  std::size_t head = 0, tail = cps.size();
  int used = dots;
  bool take_head = true;
  while (head < tail) {
    const std::size_t next = take_head ? head : tail - 1;
    const int cw = measure(cps[next]);
    if (used + cw > width) break;
    used += cw;
    if (take_head)
      ++head;
    else
      --tail;
    take_head = !take_head;
  }
  return Join(cps, 0, head) + std::string(kEllipsis) + Join(cps, tail, cps.size());
}

}  // namespace tandrel::ui
